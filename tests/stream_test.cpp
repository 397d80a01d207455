// SPDX-License-Identifier: MIT
// Streams on a program's own descriptors: the modes they take, what
// closing one does, and each call's output whole on a file and on a pipe,
// beside other threads, in a fork child while a parent's thread holds the
// stream, and from a signal handler that lands inside malloc.
#include "hazard.h"

#include <memory>

namespace {
// A file of its own for each use, with `text` in it, removed with the
// object.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::string &text = "") {
    const int made = mkstemp(path_);
    if (made >= 0) {
      (void)!write(made, text.data(), text.size());
      close(made);
    }
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  ~TemporaryFile() { unlink(path_); }
  const char *path() const { return path_; }
  std::string text() const {
    const int descriptor = open(path_, O_RDONLY);
    std::string read = read_file(descriptor);
    close(descriptor);
    return read;
  }

private:
  char path_[32] = "/tmp/tav_stream_XXXXXX";
};

struct ModeCase {
  const char *mode;
  int access;  // of the descriptor
  int error;   // 0: opened
  bool append; // writes go to the end of the file
  bool close_on_exec;
};

const ModeCase kModes[] = {
    {"w", O_WRONLY, 0, false, false},
    {"wb", O_WRONLY, 0, false, false},
    {"a", O_WRONLY, 0, true, false},
    {"ab", O_WRONLY, 0, true, false},
    {"we", O_WRONLY, 0, false, true},
    {"ae", O_WRONLY, 0, true, true},
    {"wx", O_WRONLY, 0, false, false},
    {"r+", O_RDWR, 0, false, false},
    {"w+b", O_RDWR, 0, false, false},
    {"a+", O_RDWR, 0, true, false},
    {"r+e", O_RDWR, 0, false, true},
    {"w", O_RDWR, 0, false, false},
    // Modes that do not write, and what the descriptor does not allow.
    {"r", O_RDWR, EINVAL, false, false},
    {"rb", O_RDWR, EINVAL, false, false},
    {"", O_WRONLY, EINVAL, false, false},
    {"+w", O_WRONLY, EINVAL, false, false},
    {"bw", O_WRONLY, EINVAL, false, false},
    {"w", O_RDONLY, EINVAL, false, false},
    {"r+", O_WRONLY, EINVAL, false, false},
    {"a+", O_WRONLY, EINVAL, false, false},
};

TEST(Fdopen, TakesTheWritingModesAsTheDescriptorAllows) {
  for (const ModeCase &c : kModes) {
    SCOPED_TRACE(std::string("mode \"") + c.mode + "\", access " +
                 std::to_string(c.access));
    const TemporaryFile file("old;");
    const int descriptor = open(file.path(), c.access);
    ASSERT_GE(descriptor, 0);
    errno = 0;
    _TAV_FILE *const stream = _TAV_fdopen(descriptor, c.mode);
    const int error = errno;
    const bool append = (fcntl(descriptor, F_GETFL) & O_APPEND) != 0;
    const bool close_on_exec = (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
    EXPECT_EQ(append, c.append);
    EXPECT_EQ(close_on_exec, c.close_on_exec);
    if (c.error != 0) {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(error, c.error);
      close(descriptor);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(_TAV_fprintf(stream, "%s%d", "new", 1), 4);
    EXPECT_EQ(_TAV_fclose(stream), 0);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(file.text(), c.append ? "old;new1" : "new1");
  }
}

TEST(Fdopen, ADescriptorThatIsNotOpenIsEbadf) {
  const int closed = open("/dev/null", O_WRONLY);
  ASSERT_GE(closed, 0);
  close(closed);
  for (const int descriptor : {closed, -1}) {
    errno = 0;
    EXPECT_EQ(_TAV_fdopen(descriptor, "w"), nullptr);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST(Fclose, GivesTheErrorOfTheCloseAndTheStreamIsGoneAllTheSame) {
  const int descriptor = open("/dev/null", O_WRONLY);
  _TAV_FILE *const stream = _TAV_fdopen(descriptor, "w");
  ASSERT_NE(stream, nullptr);
  close(descriptor); // behind the stream's back
  errno = 0;
  EXPECT_EQ(_TAV_fclose(stream), EOF);
  EXPECT_EQ(errno, EBADF);
  // Opened again and closed, again and again: each open is a stream that
  // writes to its own descriptor.
  for (int i = 0; i < 100; ++i) {
    const TemporaryFile file;
    _TAV_FILE *const again = _TAV_fdopen(open(file.path(), O_WRONLY), "w");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(_TAV_fprintf(again, "%d", i), i < 10 ? 1 : 2);
    EXPECT_EQ(_TAV_fclose(again), 0);
    EXPECT_EQ(file.text(), std::to_string(i));
  }
}

TEST(Fclose, OfStderrClosesDescriptorTwoAndTheStreamWritesToTheNextOne) {
  const TemporaryFile file;
  const std::string path = file.path();
  const int status = in_child([&path] {
    if (_TAV_fclose(&_TAV_stderr_) != 0 || fcntl(2, F_GETFD) != -1) {
      return 1;
    }
    if (open(path.c_str(), O_WRONLY) != 2) {
      return 2;
    }
    return _TAV_fprintf(&_TAV_stderr_, "%s\n", "after") == 6 ? 0 : 3;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(file.text(), "after\n");
}

// The paths a call's output takes to the stream: one write from the
// buffer, output that outgrows it streamed under the lock, and a call the
// host formats.
struct CallCase {
  const char *name;
  int (*call)(_TAV_FILE *stream);
};
const std::string kLongLine(10000, 'l');
// %#d, a flag the C standard leaves undefined, is the host formatter's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
const CallCase kCalls[] = {
    {"a short line",
     [](_TAV_FILE *stream) { return _TAV_fprintf(stream, "%s\n", "late"); }},
    {"a long line",
     [](_TAV_FILE *stream) {
       return _TAV_fprintf(stream, "%s%d\n", kLongLine.c_str(), 1);
     }},
    {"a line the host formats",
     [](_TAV_FILE *stream) { return _TAV_fprintf(stream, "%#d\n", 1); }},
};
#pragma GCC diagnostic pop

// A closed stream takes no call, and a second close is refused: neither
// touches the descriptor that has since been given the closed one's
// number.
TEST(Fclose, TheClosedStreamTakesNoCallAndNoSecondClose) {
  for (const CallCase &each : kCalls) {
    SCOPED_TRACE(each.name);
    const int first = open("/dev/null", O_WRONLY);
    _TAV_FILE *const stream = _TAV_fdopen(first, "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(_TAV_fclose(stream), 0);
    const TemporaryFile file;
    const int next = open(file.path(), O_WRONLY);
    ASSERT_EQ(next, first) << "the number is given again";
    errno = 0;
    EXPECT_EQ(each.call(stream), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(_TAV_fclose(stream), EOF);
    EXPECT_EQ(errno, EBADF);
    EXPECT_NE(fcntl(next, F_GETFD), -1) << "the other file was closed";
    EXPECT_EQ(file.text(), "");
    close(next);
  }
}

// What follows a close at once: another file opened on the closed
// descriptor's number, or the stream itself given to a later open.
enum class Reopen { kDescriptor, kStream };

// A call that waits for a stream while another thread closes it fails with
// EBADF, and writes nothing to the file that is opened just after the
// close. The stream is held by a thread blocked in a long write to a full
// pipe; the closer comes first, then the call, on one processor, where the
// call runs only once the closer has done (SCHED_IDLE); once the call
// sleeps, waiting for the stream, the pipe is drained. A round where the call
// got the stream before the close (and wrote to the pipe, as it may) is tried
// again.
int call_while_closed(Reopen reopen, const CallCase &each, bool &landed) {
  int ends[2];
  if (pipe(ends) != 0) {
    return 1;
  }
  (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);
  _TAV_FILE *const stream = _TAV_fdopen(ends[1], "w");
  if (stream == nullptr) {
    return 2;
  }
  const TemporaryFile file;
  std::thread holder([stream] {
    static const std::string kBlock(1 << 16, 'h');
    (void)_TAV_fprintf(stream, "%s", kBlock.c_str());
  });
  int queued = 0;
  while (ioctl(ends[0], FIONREAD, &queued) == 0 && queued < 4096) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  (void)sched_getaffinity(0, sizeof one, &one);
  int processor = 0;
  while (!CPU_ISSET(processor, &one)) {
    ++processor;
  }
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  int closed = 0;
  int next = -1;
  _TAV_FILE *again = nullptr;
  std::thread closer([&] {
    (void)sched_setaffinity(0, sizeof one, &one);
    closed = _TAV_fclose(stream);
    next = open(file.path(), O_WRONLY);
    if (reopen == Reopen::kStream) {
      again = _TAV_fdopen(next, "w");
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int result = 0;
  int error = 0;
  std::atomic<pid_t> caller_id{0};
  std::thread caller([&] {
    (void)sched_setaffinity(0, sizeof one, &one);
    const sched_param none = {};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    caller_id = static_cast<pid_t>(syscall(SYS_gettid));
    result = each.call(stream);
    error = errno;
  });
  // Until the call sleeps, waiting for the stream: on a loaded machine an
  // idle thread can go unrun for longer than the close and the open after
  // it take, and a call that starts only then is a call on the stream
  // opened again, which it may write to.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(caller_id != 0 && thread_is_asleep(caller_id)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // To its end, which the close makes.
  std::thread drainer([&ends] {
    char drain[65536];
    while (read(ends[0], drain, sizeof drain) > 0) {
    }
  });
  holder.join();
  closer.join();
  caller.join();
  drainer.join();
  close(ends[0]);
  const std::string text = file.text();
  if (again != nullptr) {
    (void)_TAV_fclose(again);
  } else {
    close(next);
  }
  if (text != "") {
    return 3; // the call wrote to the file opened after the close
  }
  if (closed != 0) {
    return 4;
  }
  landed = result == -1;
  return landed && error != EBADF ? 5 : 0;
}

TEST(Fclose, ACallThatWaitedForTheStreamFailsAndWritesNothingAnywhere) {
  const Watchdog watchdog(kWatchdogSeconds);
  for (const Reopen reopen : {Reopen::kDescriptor, Reopen::kStream}) {
    for (const CallCase &each : kCalls) {
      SCOPED_TRACE(std::string(each.name) + (reopen == Reopen::kStream
                                                 ? ", the stream opened again"
                                                 : ", a file opened after"));
      bool landed = false;
      for (int round = 0; round < 20 && !landed; ++round) {
        ASSERT_EQ(call_while_closed(reopen, each, landed), 0)
            << "3: it wrote to the file opened after the close; 4: the "
               "close failed; 5: it failed, but not with EBADF";
      }
      EXPECT_TRUE(landed) << "the call got the stream before the close in "
                             "every round";
    }
  }
}

// A stream over a file, or over a pipe that a reader drains in small
// pieces with a pause after each, so that long writes to it are partial,
// and that pipe left non-blocking, so that they would block.
enum class Over { kFile, kPipe, kNonBlockingPipe };

const char *name_of(Over over) {
  switch (over) {
  case Over::kFile:
    return "OverAFile";
  case Over::kPipe:
    return "OverAPipe";
  default:
    return "OverANonBlockingPipe";
  }
}

void PrintTo(Over over, std::ostream *out) { *out << name_of(over); }

class OnAStream : public ::testing::TestWithParam<Over> {
protected:
  void SetUp() override {
    if (GetParam() == Over::kFile) {
      descriptor_ = open(file_.path(), O_WRONLY);
    } else {
      pipe_ = std::make_unique<PipeCapture>(
          PipeCapture::Options{4096, std::chrono::microseconds(50), 8192, false,
                               GetParam() == Over::kNonBlockingPipe});
      descriptor_ = dup(STDERR_FILENO); // the pipe's writing end
    }
    stream_ = _TAV_fdopen(descriptor_, "w");
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    if (stream_ != nullptr) {
      _TAV_fclose(stream_);
    }
    pipe_.reset();
  }
  // Everything written, once the stream is closed.
  std::string written() {
    EXPECT_EQ(_TAV_fclose(stream_), 0);
    stream_ = nullptr;
    return GetParam() == Over::kFile ? file_.text() : pipe_->finish();
  }

  TemporaryFile file_;
  std::unique_ptr<PipeCapture> pipe_;
  int descriptor_ = -1;
  _TAV_FILE *stream_ = nullptr;
};

TEST_P(OnAStream, ThreadsCallsAreNeverInterleaved) {
  const Watchdog watchdog(kWatchdogSeconds);
  constexpr int kThreads = 8;
  constexpr int kCalls = 50;
  std::vector<std::string> lines;
  for (int t = 0; t < kThreads; ++t) {
    // Longer than the buffer, so that each call streams in pieces.
    lines.push_back(patterned_text(5000 + 700 * static_cast<std::size_t>(t)) +
                    std::to_string(t) + "\n");
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, &lines, t] {
      const std::string &line = lines[static_cast<std::size_t>(t)];
      for (int i = 0; i < kCalls; ++i) {
        _TAV_fprintf(stream_, "%.*s%d\n", static_cast<int>(line.size() - 2),
                     line.c_str(), t);
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  std::vector<long> counts;
  EXPECT_TRUE(whole_calls(written(), lines, &counts));
  EXPECT_EQ(counts, std::vector<long>(kThreads, kCalls));
}

TEST_P(OnAStream, AForkChildWritesAndExits) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  _TAV_FILE *const stream = stream_;
  const int status = in_child(
      [stream] { return _TAV_fprintf(stream, "child %d\n", 1) == 8 ? 0 : 1; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(written(), "child 1\n");
}

// A parent's thread blocked in a long call on a stream over a held pipe
// holds the stream when the child is made; the child has no such thread.
TEST(Fdopen, AForkChildIsNotHeldByAParentsThreadInACall) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const TemporaryFile child_log;
  PipeCapture capture(kHeldPipe);
  const int descriptor = dup(STDERR_FILENO); // the pipe's writing end
  _TAV_FILE *const stream = _TAV_fdopen(descriptor, "w");
  ASSERT_NE(stream, nullptr);
  std::thread holder(
      [stream] { _TAV_fprintf(stream, "%s\n", kLongPrefix.c_str()); });
  capture.wait_until_full();
  const std::string log = child_log.path();
  const pid_t child = fork();
  if (child == 0) {
    // The stream's descriptor, in the child, is the log.
    const int to_log = open(log.c_str(), O_WRONLY);
    dup2(to_log, descriptor);
    _exit(_TAV_fprintf(stream, "child %s\n", "here") == 11 ? 0 : 1);
  }
  const int status = wait_for(child, std::chrono::seconds(10));
  capture.resume();
  holder.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child's call hung or failed (status " << status << ")";
  EXPECT_EQ(child_log.text(), "child here\n");
  EXPECT_EQ(_TAV_fclose(stream), 0);
  EXPECT_EQ(capture.finish(), kLongPrefix + "\n");
}

// A handler that writes to the stream, landing where the thread is in
// malloc or free.
_TAV_FILE *handlers_stream;
std::atomic<int> handled{0};

#define TAV_HANDLER_LINE(n)                                                    \
  "signal %d: %x %-6s|%c\n", (n), (n)*7919, "text", 'a' + (n) % 26

void write_from_handler(int /*signal*/) {
  const int saved = errno;
  const int n = handled.fetch_add(1);
  _TAV_fprintf(handlers_stream, TAV_HANDLER_LINE(n));
  errno = saved;
}

TEST_P(OnAStream, AHandlerWritesInsideMalloc) {
  const Watchdog watchdog(kWatchdogSeconds);
  handlers_stream = stream_;
  handled = 0;
  const Handler handler(SIGUSR1, write_from_handler, 0);
  std::atomic<bool> done{false};
  const pthread_t worker = pthread_self();
  std::thread sender([&done, worker] {
    for (int i = 0; i < 300; ++i) {
      pthread_kill(worker, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done = true;
  });
  unsigned sizes = 1;
  while (!done.load()) {
    void *block = std::malloc(16 + sizes % 65536);
    sizes = sizes * 1103515245U + 12345U;
    std::free(block);
  }
  sender.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string expected;
  for (int n = 0; n < handled.load(); ++n) {
    char line[128];
    std::snprintf(line, sizeof line, TAV_HANDLER_LINE(n));
    expected += line;
  }
  EXPECT_GT(handled.load(), 0);
  EXPECT_EQ(written(), expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, OnAStream,
                         ::testing::Values(Over::kFile, Over::kPipe,
                                           Over::kNonBlockingPipe),
                         [](const ::testing::TestParamInfo<Over> &info) {
                           return std::string(name_of(info.param));
                         });
} // namespace
