// SPDX-License-Identifier: MIT
// The lock knows its holder by a number the process gives each thread. A
// thread that finds its own number in the lock takes itself for a signal
// handler inside its own call and writes without the lock, so two live
// threads with one number would write at once. This program's library has
// 64 numbers; threads that end give theirs back.
#include <tav/stdio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Longer than the pipe below holds, so that each call takes several writes.
const std::string kFirst = std::string(20000, 'A') + ":";
const std::string kOther = std::string(20000, 'B') + ":";
const std::string kText = "No such file or directory\n";

// Descriptor 2 on a pipe of one page, read as it comes and taken apart call
// by call without being kept: the reports run to gigabytes. Each call
// starts with a byte of its own.
class CallCounter {
public:
  CallCounter() {
    int ends[2];
    if (pipe(ends) != 0) {
      return;
    }
    (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    reader_ = std::thread([this, from = ends[0]] {
      std::string pending;
      char piece[65536];
      ssize_t n;
      while ((n = read(from, piece, sizeof piece)) > 0) {
        pending.append(piece, static_cast<std::size_t>(n));
        take_apart(pending);
      }
      whole_ = whole_ && pending.empty();
      close(from);
    });
  }
  CallCounter(const CallCounter &) = delete;
  CallCounter &operator=(const CallCounter &) = delete;

  // Puts descriptor 2 back and waits for the reader.
  void finish() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
      reader_.join();
    }
  }
  ~CallCounter() { finish(); }

  bool whole() const { return whole_; }
  long firsts() const { return firsts_; }
  long others() const { return others_; }

private:
  void take_apart(std::string &pending) {
    std::size_t at = 0;
    while (whole_ && at < pending.size()) {
      const std::string *call = pending[at] == 'A'   ? &kFirst
                                : pending[at] == 'B' ? &kOther
                                : pending[at] == 'N' ? &kText
                                                     : nullptr;
      if (call == nullptr) {
        whole_ = false;
      } else if (pending.size() - at < call->size()) {
        break; // the rest of it is still to come
      } else if (pending.compare(at, call->size(), *call) != 0) {
        whole_ = false;
      } else {
        at += call->size();
        firsts_ += call == &kFirst ? 1 : 0;
        others_ += call == &kOther ? 1 : 0;
      }
    }
    pending.erase(0, whole_ ? at : pending.size());
  }

  int saved_ = -1;
  std::thread reader_;
  bool whole_ = true;
  long firsts_ = 0;
  long others_ = 0;
};
} // namespace

// Eight threads report all the while; a thousand threads start, report
// once and end beside them, two at a time: sixteen times the numbers there
// are, and each number passes through a live reporter's hands.
TEST(ThreadNumbers, ThreadsStartedOverALifeNeverShareANumber) {
  CallCounter counter;
  std::atomic<bool> done{false};
  std::vector<std::thread> firsts;
  for (int i = 0; i < 8; ++i) {
    firsts.emplace_back([&done] {
      while (!done) {
        errno = ENOENT;
        _TAV_perror(std::string(kFirst, 0, kFirst.size() - 1).c_str());
      }
    });
  }
  constexpr int kRounds = 500;
  constexpr int kAtOnce = 2;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> others;
    for (int i = 0; i < kAtOnce; ++i) {
      others.emplace_back([] {
        errno = ENOENT;
        _TAV_perror(std::string(kOther, 0, kOther.size() - 1).c_str());
      });
    }
    for (std::thread &other : others) {
      other.join();
    }
  }
  done = true;
  for (std::thread &first : firsts) {
    first.join();
  }
  counter.finish();
  EXPECT_TRUE(counter.whole()) << "two threads wrote at once";
  EXPECT_GT(counter.firsts(), 0);
  EXPECT_EQ(counter.others(), long{kRounds} * kAtOnce);
}

// More threads at once than there are numbers: 64 threads have reported and
// live on, and a 65th reports. It waits for a number, writing nothing,
// until one of the 64 ends; then its report comes out whole, beside the
// 64's own later reports, with no two at once.
TEST(ThreadNumbers, AThreadWaitsForANumberWhileAllAreInUse) {
  constexpr int kNumbers = 64;
  CallCounter counter;
  std::mutex lock;
  std::condition_variable changed;
  int reported = 0;
  int let_go = 0;
  std::vector<std::thread> holders;
  for (int i = 0; i < kNumbers; ++i) {
    holders.emplace_back([&] {
      errno = ENOENT;
      _TAV_perror(std::string(kFirst, 0, kFirst.size() - 1).c_str());
      std::unique_lock<std::mutex> guard(lock);
      ++reported;
      changed.notify_all();
      changed.wait(guard, [&] { return let_go > 0; });
      --let_go;
    });
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return reported == kNumbers; });
  }
  std::atomic<bool> out{false};
  std::thread late([&out] {
    errno = ENOENT;
    _TAV_perror(std::string(kOther, 0, kOther.size() - 1).c_str());
    out = true;
  });
  timespec before = {};
  timespec after = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  EXPECT_FALSE(out) << "the 65th thread reported with no number free";
  const double milliseconds = (after.tv_sec - before.tv_sec) * 1e3 +
                              (after.tv_nsec - before.tv_nsec) / 1e6;
  EXPECT_LT(milliseconds, 100) << "the waiting thread kept a processor busy";
  {
    const std::lock_guard<std::mutex> guard(lock);
    let_go = 1;
  }
  changed.notify_all();
  late.join();
  {
    const std::lock_guard<std::mutex> guard(lock);
    let_go = kNumbers - 1;
  }
  changed.notify_all();
  for (std::thread &holder : holders) {
    holder.join();
  }
  counter.finish();
  EXPECT_TRUE(out);
  EXPECT_TRUE(counter.whole()) << "two threads wrote at once";
  EXPECT_EQ(counter.firsts(), kNumbers);
  EXPECT_EQ(counter.others(), 1);
}
