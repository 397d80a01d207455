// SPDX-License-Identifier: MIT
// Many threads writing into one pipe at once: the two writes of a report
// may be separated by other threads' output, but each arrives whole, and a
// line that takes many write calls is never split by another thread's.
#include <tav/stdio.h>
#include <tav/string.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
constexpr int kThreads = 16;
#if defined(_WIN32)
// Each write to a pipe is a round trip to the wine server, some hundred
// times dearer than a write on Linux.
constexpr int kReportsEach = 1000;
#else
constexpr int kReportsEach = 10000;
#endif

// Each thread reports its own error, so that its message lines can be told
// from the others'.
const int kNumbers[kThreads] = {EPERM,  ENOENT, ESRCH,  EINTR,  EIO,    ENXIO,
                                E2BIG,  EBADF,  ECHILD, EAGAIN, ENOMEM, EACCES,
                                EFAULT, EBUSY,  EEXIST, EXDEV};

std::string prefix_of(int thread) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "[%02d]", thread);
  return prefix;
}

TEST(Load, EveryWriteOfEveryReportArrivesWhole) {
  std::string output;
  {
    PipeCapture capture({4096, std::chrono::microseconds(0), 0});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string prefix = prefix_of(t);
        for (int i = 0; i < kReportsEach; ++i) {
          errno = kNumbers[t];
          _TAV_perror(prefix.c_str());
        }
      });
    }
    for (std::thread &thread : threads) {
      thread.join();
    }
    output = capture.finish();
  }

  std::string prefixes[kThreads];
  std::string messages[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    prefixes[t] = prefix_of(t) + ":";
    messages[t] = std::string(_TAV_strerror(kNumbers[t])) + "\n";
  }
  int prefix_count[kThreads] = {};
  int message_count[kThreads] = {};
  std::size_t at = 0;
  while (at < output.size()) {
    bool matched = false;
    for (int t = 0; t < kThreads && !matched; ++t) {
      for (auto [piece, count] : {std::pair{&prefixes[t], &prefix_count[t]},
                                  std::pair{&messages[t], &message_count[t]}}) {
        if (output.compare(at, piece->size(), *piece) == 0) {
          at += piece->size();
          ++*count;
          matched = true;
          break;
        }
      }
    }
    ASSERT_TRUE(matched) << "torn write at byte " << at << ": "
                         << output.substr(at, 40);
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(prefix_count[t], kReportsEach) << prefixes[t];
    EXPECT_EQ(message_count[t], kReportsEach) << messages[t];
  }
}

// A small pipe takes a long line in many pieces, and the kernel keeps each
// short write whole; so only the stream's lock keeps the short lines out of
// the long ones. Each path of the writer must take it.
TEST(Load, ShortLinesNeverLandInsideALongOne) {
  constexpr std::size_t kLongSize = 1 << 20;
  constexpr int kLongLines = 6;
  constexpr int kShortLines = 3000;
  struct Case {
    const char *name;
    std::function<int(const char *)> short_line;
  };
  const Case cases[] = {
      {"short lines that leave in one write",
       [](const char *text) {
         return _TAV_fprintf(&_TAV_stderr_, "%s\n", text);
       }},
      {"short lines that need the formatter",
       [](const char *text) {
         return _TAV_fprintf(&_TAV_stderr_, "%c%s\n", 's', text + 1);
       }},
  };
  const std::string long_line(kLongSize, 'L');
  const std::string short_line(40, 's');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    {
      PipeCapture capture({4096, std::chrono::microseconds(0), 4096});
      std::thread long_writer([&long_line] {
        for (int i = 0; i < kLongLines; ++i) {
          _TAV_fprintf(&_TAV_stderr_, "%s\n", long_line.c_str());
        }
      });
      std::thread short_writer([&c, &short_line] {
        for (int i = 0; i < kShortLines; ++i) {
          c.short_line(short_line.c_str());
        }
      });
      long_writer.join();
      short_writer.join();
      output = capture.finish();
    }
    int longs = 0;
    int shorts = 0;
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t end = output.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      const std::string_view line(output.data() + at, end - at);
      if (line == long_line) {
        ++longs;
      } else {
        ASSERT_EQ(line, short_line)
            << "torn line at byte " << at << " of " << line.size() << " bytes";
        ++shorts;
      }
      at = end + 1;
    }
    EXPECT_EQ(longs, kLongLines);
    EXPECT_EQ(shorts, kShortLines);
  }
}

// Threads that report without pause take the stream again as soon as they
// let it go. A thread that waits among them still gets it soon, by looking
// or by being woken: a report that waits for ever, or for as long as the
// others keep reporting, fails here. Its bound is a waiter's longest sleep
// (about a second), after which a waiter looks again and is handed the
// stream by the next release, so that a loaded machine (or wine, whose
// naps are yields) does not fail it by being slow.
TEST(Load, ThreadsReportingWithoutPauseLetAnotherIn) {
  constexpr int kBusyThreads = 3;
  constexpr int kReports = 2000;
  std::chrono::steady_clock::duration longest{0};
  {
    const NullStderr quiet;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> busy;
    for (int t = 0; t < kBusyThreads; ++t) {
      busy.emplace_back([&stop, &started] {
        started.fetch_add(1);
        while (!stop.load(std::memory_order_relaxed)) {
          errno = ENOENT;
          _TAV_perror(nullptr);
        }
      });
    }
    while (started.load() < kBusyThreads) {
      std::this_thread::yield();
    }
    for (int i = 0; i < kReports; ++i) {
      const auto start = std::chrono::steady_clock::now();
      errno = EIO;
      _TAV_perror(nullptr);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    stop.store(true);
    for (std::thread &thread : busy) {
      thread.join();
    }
  }
  EXPECT_LT(longest, std::chrono::seconds(1))
      << "the longest report took "
      << std::chrono::duration_cast<std::chrono::microseconds>(longest).count()
      << " us";
}

// The process on the first processor it may use, for the life of the
// object, and back on all of them after.
class OneProcessor {
public:
#if defined(_WIN32)
  OneProcessor() {
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &allowed_, &system) != 0) {
      held_ = SetProcessAffinityMask(GetCurrentProcess(),
                                     allowed_ & (~allowed_ + 1)) != 0;
    }
  }
  ~OneProcessor() {
    if (held_) {
      SetProcessAffinityMask(GetCurrentProcess(), allowed_);
    }
  }
#else
  OneProcessor() {
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0) {
      int processor = 0;
      while (!CPU_ISSET(processor, &allowed_)) {
        ++processor;
      }
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor, &one);
      held_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
  }
  ~OneProcessor() {
    if (held_) {
      sched_setaffinity(0, sizeof allowed_, &allowed_);
    }
  }
#endif
  OneProcessor(const OneProcessor &) = delete;
  OneProcessor &operator=(const OneProcessor &) = delete;
  bool held() const { return held_; }

private:
#if defined(_WIN32)
  DWORD_PTR allowed_ = 0;
#else
  cpu_set_t allowed_;
#endif
  bool held_ = false;
};

// Where threads far outnumber processors, a waiter that keeps looking only
// keeps the holder from the processor, and a woken sleeper is overtaken by
// those that look. Many threads on one processor still each get the stream
// again and again; where a woken sleeper may be overtaken for as long as
// others keep coming, some 60% of them get no second report in a second
// (under a tenth here). The threads have two seconds of the processor time
// the process has had, not of the wall's: a loaded machine gives it later,
// and a sanitizer's threads take some of it elsewhere.
TEST(Load, ThreadsSharingOneProcessorEachGetTheStreamInTurn) {
  constexpr int kThreadsOnOne = 128;
  // As under `taskset -c`: the threads are made on that processor too, so
  // those made last start while the first already report.
  const OneProcessor pinned;
  ASSERT_TRUE(pinned.held());
  std::vector<long> reports(kThreadsOnOne, 0);
  const auto processor_time = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::nanoseconds(now.tv_nsec);
  };
  bool had_two_seconds = false;
  {
    const NullStderr quiet;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsOnOne; ++t) {
      threads.emplace_back([&stop, &reports, t] {
        while (!stop.load(std::memory_order_relaxed)) {
          errno = ENOENT;
          _TAV_perror("x");
          ++reports[t];
        }
      });
    }
    // From when every thread is made: making them takes the processor
    // too, and under valgrind much of it.
    const auto had_before = processor_time();
    const auto most =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(had_two_seconds =
                 processor_time() - had_before >= std::chrono::seconds(2)) &&
           std::chrono::steady_clock::now() < most) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.store(true);
    for (std::thread &thread : threads) {
      thread.join();
    }
  }
  ASSERT_TRUE(had_two_seconds)
      << "the process had less than two seconds of the "
         "processor in 60 s";
  const auto starved = std::count_if(reports.begin(), reports.end(),
                                     [](long made) { return made <= 1; });
  EXPECT_LT(starved, kThreadsOnOne / 4)
      << starved << " of " << kThreadsOnOne
      << " threads got at most one report through in two seconds of the "
         "processor";
}
} // namespace
