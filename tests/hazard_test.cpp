// SPDX-License-Identifier: MIT
// Reports in the situations real programs put them in: a child process
// made while another thread is in the middle of a report, a thread cancelled
// while its report is blocked, a signal handler that reports while its own
// thread is in the middle of one, and a descriptor 2 left non-blocking. Each
// report must come out exact, and none may hang: a watchdog ends a test that
// does.
#include <tav/stdio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/filter.h>
#include <linux/seccomp.h>

#include <gtest/gtest.h>

#include "patterned_text.h"
#include "pipe_capture.h"
#include "read_file.h"
#include "stderr_capture.h"

#if defined(__SANITIZE_THREAD__)
#define TAV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAV_UNDER_TSAN 1
#endif
#endif
#ifdef TAV_UNDER_TSAN
// Why the tests that fork a process with other threads skip there.
constexpr char kNoForkedChildUnderTsan[] =
    "ThreadSanitizer does not run a child forked from a process with other "
    "threads";
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_UNDER_ASAN 1
#endif
#endif

namespace {
// Ends the test program with a message if the test has not finished in
// time, so that a hang fails at once instead of stalling the suite.
class Watchdog {
public:
  explicit Watchdog(unsigned seconds) {
    struct sigaction action = {};
    action.sa_handler = [](int) {
      static const char message[] = "watchdog: the test hung\n";
      (void)!write(STDOUT_FILENO, message, sizeof message - 1);
      _exit(3);
    };
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    alarm(seconds);
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;
  ~Watchdog() {
    alarm(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }

private:
  struct sigaction previous_ = {};
};

constexpr unsigned kWatchdogSeconds = 60;
const std::string kLongPrefix = patterned_text(1 << 20);
const std::string kLongReport = kLongPrefix + ":No such file or directory\n";

void *report_long_prefix(void * /*unused*/) {
  errno = ENOENT;
  _TAV_perror(kLongPrefix.c_str());
  pthread_testcancel();
  return nullptr;
}

// A pipe on descriptor 2 of one page, which nobody reads until resume().
const PipeCapture::Options kHeldPipe = {65536, std::chrono::microseconds(0),
                                        4096, true};

// Starts a thread that reports the long prefix into a held capture, and
// returns once it is blocked there, holding the stream.
bool start_blocked_holder(const PipeCapture &capture, pthread_t *holder) {
  if (pthread_create(holder, nullptr, report_long_prefix, nullptr) != 0) {
    return false;
  }
  capture.wait_until_full();
  return true;
}

// Waits for the child at most the given time, then kills it.
int wait_for(pid_t child, std::chrono::seconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

// The ways a program makes a child process. Only fork runs the handlers
// registered with pthread_atfork; the others make the child as the kernel
// does, with the parent's memory as it stood.
struct ChildKind {
  const char *name; // as a test's name takes it
  pid_t (*make)(int (*body)(void *), void *argument);
  bool runs_fork_handlers;
};

// Names the kind in a test's name and its messages.
void PrintTo(const ChildKind &kind, std::ostream *out) { *out << kind.name; }

pid_t by_fork(int (*body)(void *), void *argument) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(body(argument));
  }
  return child;
}

pid_t by_underscore_fork(int (*body)(void *), void *argument) {
  const pid_t child = _Fork();
  if (child == 0) {
    _exit(body(argument));
  }
  return child;
}

pid_t by_clone(int (*body)(void *), void *argument) {
  static char stack[256 * 1024] __attribute__((aligned(16)));
  return clone(body, stack + sizeof stack, SIGCHLD, argument);
}

#ifdef SYS_fork
pid_t by_fork_system_call(int (*body)(void *), void *argument) {
  const auto child = static_cast<pid_t>(syscall(SYS_fork));
  if (child == 0) {
    _exit(body(argument));
  }
  return child;
}
#endif

const ChildKind kChildKinds[] = {
    {"fork", by_fork, true},
    {"underscore_Fork", by_underscore_fork, false},
    {"clone", by_clone, false},
#ifdef SYS_fork
    {"fork_system_call", by_fork_system_call, false},
#endif
};

// Without fork's handlers, a child knows it is one by a page advised
// MADV_WIPEONFORK, which the kernel zeroes in it. Gives the empty string
// where a child of this kind finds such a page zeroed, or why not (an
// emulator such as qemu-user takes the advice and ignores it).
std::string why_no_page_is_zeroed(const ChildKind &kind) {
  if (kind.runs_fork_handlers) {
    return "";
  }
  void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return std::string("mmap: ") + std::strerror(errno);
  }
  std::string why;
  if (madvise(page, 4096, MADV_WIPEONFORK) != 0) {
    why = std::string("MADV_WIPEONFORK is refused: ") + std::strerror(errno);
  } else {
    *static_cast<volatile int *>(page) = 1;
    const pid_t child = kind.make(
        [](void *seen) { return *static_cast<volatile int *>(seen); }, page);
    int status = -1;
    if (child <= 0 || waitpid(child, &status, 0) != child ||
        !WIFEXITED(status)) {
      why = "the child of the probe did not exit";
    } else if (WEXITSTATUS(status) != 0) {
      why = "this system takes MADV_WIPEONFORK but does not zero the page in "
            "a child (qemu-user does not), so only fork's children can know "
            "they are new";
    }
  }
  munmap(page, 4096);
  return why;
}

int report_in_child(void *log) {
  signal(SIGALRM, SIG_DFL);
  alarm(10);
  dup2(fileno(static_cast<std::FILE *>(log)), STDERR_FILENO);
  errno = EACCES;
  _TAV_perror("child");
  return 0;
}

class ChildMade : public ::testing::TestWithParam<ChildKind> {};

TEST_P(ChildMade, WhileAnotherThreadIsBlockedInAReport) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const ChildKind &kind = GetParam();
  const Watchdog watchdog(kWatchdogSeconds);
  const std::string why_not = why_no_page_is_zeroed(kind);
  if (!why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  std::FILE *child_log = std::tmpfile();
  ASSERT_NE(child_log, nullptr);
  PipeCapture capture(kHeldPipe);
  pthread_t writer;
  ASSERT_TRUE(start_blocked_holder(capture, &writer));

  const pid_t child = kind.make(report_in_child, child_log);
  ASSERT_GT(child, 0);
  const int status = wait_for(child, std::chrono::seconds(20));
  capture.resume();
  pthread_join(writer, nullptr);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child's report hung or failed (status " << status << ")";
  EXPECT_EQ(read_file(fileno(child_log)), "child:Permission denied\n");
  EXPECT_EQ(capture.finish(), kLongReport)
      << "the parent's report arrives whole";
  std::fclose(child_log);
}

INSTANTIATE_TEST_SUITE_P(Hazards, ChildMade, ::testing::ValuesIn(kChildKinds),
                         [](const ::testing::TestParamInfo<ChildKind> &info) {
                           return std::string(info.param.name);
                         });

// A report that finds the stream held looks again for a little while
// before it sleeps; while the holder is blocked on a full pipe it must
// sleep, not spin.
TEST(Hazards, AWaiterOnABlockedHolderSleeps) {
  const Watchdog watchdog(kWatchdogSeconds);
  PipeCapture capture(kHeldPipe);
  pthread_t writer;
  ASSERT_TRUE(start_blocked_holder(capture, &writer));
  std::atomic<bool> started{false};
  std::thread waiter([&started] {
    started = true;
    errno = EPERM;
    _TAV_perror("waiter");
  });
  while (!started) {
    std::this_thread::yield();
  }
  clockid_t waiter_clock;
  ASSERT_EQ(pthread_getcpuclockid(waiter.native_handle(), &waiter_clock), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  timespec used = {};
  ASSERT_EQ(clock_gettime(waiter_clock, &used), 0);
  capture.resume();
  pthread_join(writer, nullptr);
  waiter.join();

  const double milliseconds = used.tv_sec * 1e3 + used.tv_nsec / 1e6;
  EXPECT_LT(milliseconds, 50) << "the waiter spun for half a second";
  // Each report is two calls, each whole; the waiter's may come between the
  // long one's two, since the long one's second call takes the stream
  // afresh (on a slow machine the waiter can be first to it).
  const std::string prefix = kLongPrefix + ":";
  const std::string text = "No such file or directory\n";
  const std::string waiter_prefix = "waiter:";
  const std::string waiter_text = "Operation not permitted\n";
  const std::string output = capture.finish();
  EXPECT_TRUE(output == prefix + text + waiter_prefix + waiter_text ||
              output == prefix + waiter_prefix + text + waiter_text ||
              output == prefix + waiter_prefix + waiter_text + text)
      << "the two reports do not arrive as four whole calls (" << output.size()
      << " bytes, against "
      << prefix.size() + text.size() + waiter_prefix.size() + waiter_text.size()
      << ")";
}

// A 32-bit kernel may be built without the calls that take a 32-bit time.
// In a child where futex and ppoll fail with ENOSYS, a report that waits
// for a full pipe and one that waits for the stream must sleep through the
// calls' 64-bit-time forms, not spin, and both arrive whole. The child has
// no fork handlers to run and joins no thread, since the C library's own
// waits may lack the calls too.
#if defined(SYS_futex_time64) && defined(SYS_ppoll_time64)
int report_without_32_bit_time_calls() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ppoll, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  const sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return 10;
  }
  int ends[2];
  if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0 ||
      fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0 ||
      dup2(ends[1], STDERR_FILENO) != STDERR_FILENO) {
    return 11;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, report_long_prefix, nullptr) != 0) {
    return 12;
  }
  int queued = 0;
  while (ioctl(ends[0], FIONREAD, &queued) == 0 && queued < 4096) {
    sched_yield();
  }
  if (pthread_create(
          &thread, nullptr,
          [](void *) -> void * {
            errno = EPERM;
            _TAV_perror("waiter");
            return nullptr;
          },
          nullptr) != 0) {
    return 13;
  }
  timespec before = {};
  timespec after = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  const double milliseconds = (after.tv_sec - before.tv_sec) * 1e3 +
                              (after.tv_nsec - before.tv_nsec) / 1e6;
  if (milliseconds > 50) {
    return 14; // the waiters spun
  }
  const std::string expected = kLongReport + "waiter:Operation not permitted\n";
  std::string output;
  char piece[65536];
  while (output.size() < expected.size()) {
    const ssize_t got = read(ends[0], piece, sizeof piece);
    if (got <= 0) {
      return 15;
    }
    output.append(piece, static_cast<std::size_t>(got));
  }
  return output == expected ? 0 : 16;
}
#endif

TEST(Hazards, AKernelWithoutThe32BitTimeCalls) {
#if !defined(SYS_futex_time64) || !defined(SYS_ppoll_time64)
  GTEST_SKIP() << "this system's calls take a 64-bit time already";
#else
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    _exit(report_without_32_bit_time_calls());
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or died: " << status;
  if (WEXITSTATUS(status) == 10) {
    GTEST_SKIP() << "this system takes no seccomp filter (qemu-user takes "
                    "none), so the calls cannot be taken away";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "the child ended with " << WEXITSTATUS(status)
      << " (3: it hung; 14: a waiter spun; others: a step of its setting up)";
#endif
}

TEST(Hazards, CancellingAThreadBlockedInAReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  PipeCapture capture(kHeldPipe);
  pthread_t writer;
  ASSERT_TRUE(start_blocked_holder(capture, &writer));
  ASSERT_EQ(pthread_cancel(writer), 0);
  capture.resume();
  void *result = nullptr;
  ASSERT_EQ(pthread_join(writer, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);

  std::thread([] {
    errno = EPERM;
    _TAV_perror("after");
  }).join();
  EXPECT_EQ(capture.finish(), kLongReport + "after:Operation not permitted\n")
      << "the blocked report finishes before the cancellation takes effect, "
         "and the stream is free afterwards";
}

// Installs a handler for the life of the object.
class Handler {
public:
  Handler(int signal, void (*handler)(int), int flags) : signal_(signal) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, &previous_);
  }
  Handler(const Handler &) = delete;
  Handler &operator=(const Handler &) = delete;
  ~Handler() { sigaction(signal_, &previous_, nullptr); }

private:
  int signal_;
  struct sigaction previous_ = {};
};

// Sends the signal to the thread again and again, a period apart, until
// stopped.
class Signaller {
public:
  Signaller(pthread_t target, int signal, std::chrono::microseconds period)
      : thread_([this, target, signal, period] {
          while (!done_) {
            pthread_kill(target, signal);
            std::this_thread::sleep_for(period);
          }
        }) {}
  Signaller(const Signaller &) = delete;
  Signaller &operator=(const Signaller &) = delete;
  ~Signaller() { stop(); }

  void stop() {
    done_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }

private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

constexpr char kHandlerLine[] = "handler:Interrupted system call\n";
std::atomic<int> handler_reports{0};

// A handler that reports `number`, counted in `reports`.
template <int number, std::atomic<int> &reports>
void report_from_handler(int /*unused*/) {
  const int saved = errno;
  errno = number;
  _TAV_perror("handler");
  errno = saved;
  ++reports;
}

// Takes out each of the handlers' lines and counts them.
int take_out(std::string &output, const std::string &line) {
  int lines = 0;
  for (std::size_t at; (at = output.find(line)) != std::string::npos; ++lines) {
    output.erase(at, line.size());
  }
  return lines;
}

TEST(Hazards, SignalHandlerReportsInTheMiddleOfItsThreadsReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  struct Case {
    const char *name;
    int flags;
  };
  const Case cases[] = {
      {"interrupted writes fail with EINTR", 0},
      {"interrupted writes are restarted", SA_RESTART},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Handler handler(SIGUSR1, report_from_handler<EINTR, handler_reports>,
                          c.flags);
    handler_reports = 0;

    std::string output;
    {
      PipeCapture capture({512, std::chrono::microseconds(20), 4096});
      Signaller signaller(pthread_self(), SIGUSR1,
                          std::chrono::microseconds(300));
      errno = ENOENT;
      _TAV_perror(kLongPrefix.c_str());
      signaller.stop();
      output = capture.finish();
    }

    const int lines = take_out(output, kHandlerLine);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(lines, handler_reports.load()) << "every handler's line arrives";
    EXPECT_TRUE(output == kLongReport)
        << "with the handlers' lines taken out, the interrupted report is "
           "exact: "
        << output.size() << " bytes against " << kLongReport.size();
  }
}

TEST(Hazards, NonBlockingDescriptorGetsTheWholeReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  PipeCapture capture({512, std::chrono::microseconds(20), 4096, false, true});
  errno = ENOENT;
  _TAV_perror(kLongPrefix.c_str());
  const int error = errno;
  EXPECT_TRUE(capture.finish() == kLongReport)
      << "the report waits for the slow reader instead of dropping bytes";
  EXPECT_EQ(error, ENOENT) << "a report written out leaves errno as it was";
}

TEST(Hazards, NonBlockingDescriptorStillEndsOnARealError) {
  const Watchdog watchdog(kWatchdogSeconds);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  close(ends[0]); // nobody will ever read
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const int saved = dup(STDERR_FILENO);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);

  errno = ENOENT;
  _TAV_perror(kLongPrefix.c_str());
  const int error = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(error, EPIPE);
}

// Numbers no system knows: their texts are made, not constant.
constexpr int kUnknown = 4242;
constexpr int kOtherUnknown = 5353;
constexpr char kUnknownLine[] = "handler:Unknown error 5353\n";
std::atomic<int> unknown_reports{0};

constexpr auto report_unknown_from_handler =
    report_from_handler<kOtherUnknown, unknown_reports>;

TEST(Hazards, AHandlersUnknownNumberLeavesTheInterruptedReportItsOwn) {
  const Watchdog watchdog(kWatchdogSeconds);
  const Handler handler(SIGUSR2, report_unknown_from_handler, SA_RESTART);
  unknown_reports = 0;
  PipeCapture capture(kHeldPipe);
  // Its text is looked up before the prefix write, which then blocks.
  std::thread reporter([] {
    errno = kUnknown;
    _TAV_perror(kLongPrefix.c_str());
  });
  capture.wait_until_full();
  pthread_kill(reporter.native_handle(), SIGUSR2);
  capture.resume();
  reporter.join();
  std::string output = capture.finish();

  EXPECT_EQ(take_out(output, kUnknownLine), 1);
  EXPECT_EQ(unknown_reports.load(), 1);
  EXPECT_TRUE(output == kLongPrefix + ":Unknown error 4242\n")
      << "the interrupted report ends with "
      << output.substr(output.size() > 40 ? output.size() - 40 : 0);
}

constexpr int kMallocReports = 2000;

TEST(Hazards, AHandlerThatLandsInsideMallocReports) {
  const Watchdog watchdog(kWatchdogSeconds);
  const Handler handler(SIGUSR2, report_unknown_from_handler, SA_RESTART);
  unknown_reports = 0;
  std::string output;
  {
    StderrCapture capture;
    Signaller signaller(pthread_self(), SIGUSR2, std::chrono::microseconds(50));
    // Nearly all of this thread's time is spent inside malloc and free,
    // so that is where the handler lands.
    void *volatile kept = nullptr;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (unsigned round = 0; unknown_reports < kMallocReports &&
                             std::chrono::steady_clock::now() < deadline;
         ++round) {
      void *memory = std::malloc(round % 4096 + 1);
      std::free(kept);
      kept = memory;
    }
    std::free(kept);
    signaller.stop();
    output = capture.finish();
  }
  // The signaller may land once or twice more between the loop's end and
  // its stop: every report the handler made is counted, and each line is
  // there whole.
  const int reports = unknown_reports.load();
  EXPECT_GE(reports, kMallocReports);
  EXPECT_EQ(take_out(output, kUnknownLine), reports);
  EXPECT_EQ(output, "") << "nothing but the handlers' whole lines";
}

// Where the report from a handler on an alternate signal stack reached,
// below the handler's own frame.
unsigned char *handler_frame = nullptr;

void report_on_alternate_stack(int /*unused*/) {
  unsigned char here = 0;
  handler_frame = &here;
  const int saved = errno;
  errno = kUnknown;
  _TAV_perror("alternate stack");
  errno = ENOENT;
  _TAV_perror(nullptr);
  errno = saved;
}

// A report's own use of the stack, as the manual gives it.
constexpr std::size_t kReportStackBytes = 6 * 1024;

TEST(Hazards, AReportFitsTheSystemsSignalStackSize) {
#ifdef TAV_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's frames are larger than a plain build's";
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const auto size = static_cast<std::size_t>(sysconf(_SC_SIGSTKSZ));
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // A page below the stack that nothing may touch: running over the end
  // faults at once instead of writing over other memory.
  auto *mapping = static_cast<unsigned char *>(
      mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mapping, MAP_FAILED);
  ASSERT_EQ(mprotect(mapping, page, PROT_NONE), 0);
  unsigned char *const bottom = mapping + page;
  std::memset(bottom, 0xA5, size);

  stack_t stack = {};
  stack_t previous = {};
  stack.ss_sp = bottom;
  stack.ss_size = size;
  ASSERT_EQ(sigaltstack(&stack, &previous), 0);
  std::string output;
  {
    const Handler handler(SIGUSR2, report_on_alternate_stack, SA_ONSTACK);
    StderrCapture capture;
    raise(SIGUSR2);
    output = capture.finish();
  }
  sigaltstack(&previous, nullptr);
  EXPECT_EQ(output, "alternate stack:Unknown error 4242\n"
                    "No such file or directory\n");

#ifndef TAV_UNDER_TSAN
  // ThreadSanitizer makes frames larger, and may run the handler elsewhere.
  ASSERT_TRUE(handler_frame > bottom && handler_frame < bottom + size)
      << "the handler ran on the alternate stack";
  const unsigned char *deepest = bottom;
  while (*deepest == 0xA5) {
    ++deepest;
  }
  const auto used = static_cast<std::size_t>(handler_frame - deepest);
  std::printf("a report used %zu bytes of stack below the handler, of the "
              "%zu that sysconf(_SC_SIGSTKSZ) gives\n",
              used, size);
  EXPECT_LE(used, kReportStackBytes);
#endif
  munmap(mapping, page + size);
}
} // namespace

namespace {
// For the children below, which cannot use a capture's reader thread:
// descriptor 2 on a pipe of one page that nobody reads, so that a report
// longer than that blocks in it for as long as the process lives. Gives
// the reading end, or -1.
int stderr_on_unread_pipe() {
  int ends[2];
  if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0 ||
      dup2(ends[1], STDERR_FILENO) != STDERR_FILENO) {
    return -1;
  }
  close(ends[1]);
  return ends[0];
}

// Starts a thread that reports the long prefix into the unread pipe, and
// returns once it is blocked there, holding the stream.
bool start_blocked_holder(int unread) {
  pthread_t holder;
  if (pthread_create(&holder, nullptr, report_long_prefix, nullptr) != 0) {
    return false;
  }
  int queued = 0;
  while (ioctl(unread, FIONREAD, &queued) == 0 && queued < 4096) {
    sched_yield();
  }
  return true;
}

// A child's report into a file, made with `kind`, the child reporting from
// a thread of its own and then from its first thread. Gives 0 when both
// arrive whole, or a number that says what went wrong.
int child_reports_from_two_threads(const ChildKind &kind) {
  std::FILE *log = std::tmpfile();
  if (log == nullptr) {
    return 20;
  }
  const pid_t child = kind.make(
      [](void *file) {
        signal(SIGALRM, SIG_DFL);
        alarm(10);
        dup2(fileno(static_cast<std::FILE *>(file)), STDERR_FILENO);
        pthread_t thread;
        if (pthread_create(
                &thread, nullptr,
                [](void *) -> void * {
                  errno = EACCES;
                  _TAV_perror("thread");
                  return nullptr;
                },
                nullptr) != 0 ||
            pthread_join(thread, nullptr) != 0) {
          return 30;
        }
        errno = EPERM;
        _TAV_perror("first");
        return 0;
      },
      log);
  if (child <= 0) {
    return 21;
  }
  const int status = wait_for(child, std::chrono::seconds(20));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return 22; // it hung or failed
  }
  const bool whole =
      read_file(fileno(log)) ==
      "thread:Permission denied\nfirst:Operation not permitted\n";
  std::fclose(log);
  return whole ? 0 : 23;
}

// Runs `body` in a child made by fork, which then exits with its result;
// gives the child's status. The child ends itself after `seconds`.
template <typename Body> int in_child(Body body, unsigned seconds = 30) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
    _exit(body());
  }
  return wait_for(child, std::chrono::seconds(seconds + 10));
}

// The results of in_child's bodies that mean this system cannot set the
// test up, and why.
constexpr int kNoNamespaces = 10;
constexpr int kNoSeccomp = 11;

std::string why_not_set_up(int status) {
  if (!WIFEXITED(status)) {
    return "";
  }
  switch (WEXITSTATUS(status)) {
  case kNoNamespaces:
    return "this system makes no new pid namespace here (no privilege, "
           "no user namespaces, or qemu-user)";
  case kNoSeccomp:
    return "this system takes no seccomp filter (qemu-user takes none)";
  default:
    return "";
  }
}

// Makes the calling process the first of a new pid namespace's, as
// `unshare -p -f` does: gives the result of `body` run there.
template <typename Body> int in_new_pid_namespace(Body body) {
  if (unshare(CLONE_NEWPID) != 0 &&
      unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
    return kNoNamespaces;
  }
  const pid_t first = fork();
  if (first < 0) {
    return kNoNamespaces;
  }
  if (first == 0) {
    _exit(body());
  }
  int status = 0;
  waitpid(first, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 24;
}

pid_t by_clone_into_new_pid_namespace(int (*body)(void *), void *argument) {
  static char stack[256 * 1024] __attribute__((aligned(16)));
  return clone(body, stack + sizeof stack, CLONE_NEWPID | SIGCHLD, argument);
}
} // namespace

// Thread ids start again at 1 in a new pid namespace: here the parent's
// blocked holder and the child's own thread are both thread 2 of their
// namespaces. The child must not take that thread for the holder.
TEST(Hazards, AChildWhoseThreadHasTheParentHoldersThreadId) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const ChildKind kind = {"clone_new_pid_namespace",
                          by_clone_into_new_pid_namespace, false};
  const std::string why_not = why_no_page_is_zeroed({"clone", by_clone, false});
  if (!why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  const int status = in_child([&kind] {
    return in_new_pid_namespace([&kind] {
      const int unread = stderr_on_unread_pipe();
      if (unread < 0 || !start_blocked_holder(unread)) {
        return 25;
      }
      const int result = child_reports_from_two_threads(kind);
      // The child's clone may be refused where the first was not.
      return result == 21 ? kNoNamespaces : result;
    });
  });
  const std::string why = why_not_set_up(status);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status
      << " (22: the child hung or failed; 23: its reports were not whole)";
}

// Denies the calls with EPERM, as a sandbox's filter does. Gives false
// where the system takes no filter.
bool deny_calls(std::initializer_list<long> calls, std::uint32_t action) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const long call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                              static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program = {static_cast<unsigned short>(filter.size()),
                              filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

class ChildMadeInASandbox : public ::testing::TestWithParam<ChildKind> {};

// A sandbox that denies madvise leaves no page that the kernel zeroes in a
// child; one that denies tgkill hides which threads exist. Children of
// every kind must still forget the parent's holder, and so must a process
// that has never reported before.
TEST_P(ChildMadeInASandbox, WhileAnotherThreadIsBlockedInAReport) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const ChildKind &kind = GetParam();
  const Watchdog watchdog(kWatchdogSeconds);
  // The sandbox is set up in a new program, which has never reported: the
  // library maps its mark at the first report, inside the sandbox.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int probe = in_child([] {
    return deny_calls({SYS_madvise, SYS_tgkill}, SECCOMP_RET_ERRNO | EPERM)
               ? 0
               : kNoSeccomp;
  });
  const std::string why = why_not_set_up(probe);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  EXPECT_EXIT(
      {
        if (!deny_calls({SYS_madvise, SYS_tgkill}, SECCOMP_RET_ERRNO | EPERM)) {
          _exit(kNoSeccomp);
        }
        const int unread = stderr_on_unread_pipe();
        if (unread < 0 || !start_blocked_holder(unread)) {
          _exit(25);
        }
        _exit(child_reports_from_two_threads(kind));
      },
      ::testing::ExitedWithCode(0), "")
      << "22: the child hung or failed; 23: its reports were not whole";
}

INSTANTIATE_TEST_SUITE_P(Hazards, ChildMadeInASandbox,
                         ::testing::ValuesIn(kChildKinds),
                         [](const ::testing::TestParamInfo<ChildKind> &info) {
                           return std::string(info.param.name);
                         });

namespace {
// A child made by vfork reports, as a shell's child reports a failed exec,
// and ends. Nothing of the caller's lives across the vfork.
__attribute__((noinline)) pid_t report_in_vfork_child() {
  const pid_t child = vfork();
  if (child == 0) {
    errno = EACCES;
    _TAV_perror("child");
    _exit(0);
  }
  return child;
}

// Four threads report long lines all the while, and children made by vfork
// report beside them; gives 0 where every call came out whole and every
// child's report arrived.
int vfork_children_beside_reporters() {
  const std::string prefix(100000, 'A');
  constexpr int kChildren = 100;
  PipeCapture capture({});
  // The process makes the streams its own with a report of its own before
  // any child or thread: a child whose report is the process's very first
  // takes the process's place (see docs/design.md).
  errno = ENOENT;
  _TAV_perror(prefix.c_str());
  std::atomic<bool> done{false};
  std::vector<std::thread> reporters;
  for (int i = 0; i < 4; ++i) {
    reporters.emplace_back([&] {
      while (!done) {
        errno = ENOENT;
        _TAV_perror(prefix.c_str());
      }
    });
  }
  int result = 0;
  for (int i = 0; i < kChildren && result == 0; ++i) {
    const pid_t child = report_in_vfork_child();
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
      result = 30;
    }
  }
  done = true;
  for (std::thread &reporter : reporters) {
    reporter.join();
  }
  std::vector<long> counts;
  if (!whole_calls(capture.finish(),
                   {prefix + ":", "No such file or directory\n",
                    "child:", "Permission denied\n"},
                   &counts)) {
    return 23;
  }
  return result != 0 ? result : counts[2] == kChildren ? 0 : 24;
}
} // namespace

// Where no page can be zeroed, a child that shares its parent's memory (by
// vfork, as a shell's failed exec reports) must not take the stream from
// under its parent's threads, nor leave its own mark on it.
TEST(Hazards, VforkChildrenReportInASandboxBesideTheirParentsThreads) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int probe = in_child([] {
    return deny_calls({SYS_madvise}, SECCOMP_RET_ERRNO | EPERM) ? 0
                                                                : kNoSeccomp;
  });
  const std::string why = why_not_set_up(probe);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  EXPECT_EXIT(
      {
        if (!deny_calls({SYS_madvise}, SECCOMP_RET_ERRNO | EPERM)) {
          _exit(kNoSeccomp);
        }
        _exit(vfork_children_beside_reporters());
      },
      ::testing::ExitedWithCode(0), "")
      << "23: two threads wrote at once; 24: a child's report was lost; "
         "30: a child failed";
}

namespace {
std::atomic<int> trapped_depth{0};

// Where a seccomp filter finds the low 32 bits of a call's first argument.
constexpr std::uint32_t kFirstArgumentsLowHalf =
    offsetof(seccomp_data, args) +
    (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

// Runs on the first call to block signals, as a signal that lands just
// there would: it reports, and the calls it makes to block signals on its
// way are let through untouched.
void report_where_signals_are_blocked(int /*unused*/) {
  if (trapped_depth.fetch_add(1) == 0) {
    const int saved = errno;
    errno = EINTR;
    _TAV_perror("handler");
    errno = saved;
  }
  trapped_depth.fetch_sub(1);
}
} // namespace

// A process's first report makes the streams its own, with signals
// blocked; a handler that lands as they are being blocked reports all the
// same, and so does the report it interrupted.
TEST(Hazards, AHandlerLandsInTheProcesssFirstReport) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  std::FILE *log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  const int status = in_child(
      [log] {
        dup2(fileno(log), STDERR_FILENO);
        struct sigaction action = {};
        action.sa_handler = report_where_signals_are_blocked;
        action.sa_flags = SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSYS, &action, nullptr);
        // Every call that blocks signals raises SIGSYS instead, and is not
        // made.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigprocmask, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgumentsLowHalf),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIG_BLOCK, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program = {sizeof filter / sizeof filter[0], filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
          return kNoSeccomp;
        }
        errno = ENOENT;
        _TAV_perror("first");
        return 0;
      },
      10);
  const std::string why = why_not_set_up(status);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child hung or failed (status " << status << ")";
  EXPECT_EQ(
      read_file(fileno(log)),
      "handler:Interrupted system call\nfirst:No such file or directory\n");
  std::fclose(log);
}

namespace {
sigjmp_buf jump_back;

void jump_out(int /*unused*/) { siglongjmp(jump_back, 1); }
} // namespace

// When a signal reaches a report that waits for the stream: while it
// looks at the stream, or once it has gone to sleep on it.
struct WaitingCase {
  const char *name;
  std::chrono::milliseconds before_the_signal;
};
const WaitingCase kWhileItWaits[] = {
    {"while it looks", std::chrono::milliseconds(0)},
    {"while it sleeps", std::chrono::milliseconds(100)},
};

// A handler may leave a report that is still waiting for the stream by
// siglongjmp, whether the report is looking at the stream or asleep on it:
// the thread keeps its cancellation state and its signal mask, and the
// stream is taken by the next report once its holder lets go.
TEST(Hazards, AHandlerJumpsOutOfAWaitingReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  const Handler handler(SIGUSR1, jump_out, 0);
  for (const WaitingCase &c : kWhileItWaits) {
    SCOPED_TRACE(c.name);
    PipeCapture capture(kHeldPipe);
    pthread_t writer;
    ASSERT_TRUE(start_blocked_holder(capture, &writer));

    std::atomic<bool> waiting{false};
    std::atomic<bool> jumped{false};
    int cancel_state = -1;
    sigset_t mask_before;
    sigset_t mask_after;
    std::thread waiter([&] {
      pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
      if (sigsetjmp(jump_back, 1) == 0) {
        waiting = true;
        errno = EPERM;
        _TAV_perror("never");
        return;
      }
      jumped = true;
      pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &cancel_state);
      pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
      errno = EACCES;
      _TAV_perror("again");
    });
    while (!waiting) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(c.before_the_signal);
    while (!jumped) {
      pthread_kill(waiter.native_handle(), SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    capture.resume();
    pthread_join(writer, nullptr);
    waiter.join();
    std::thread([] {
      errno = ENOENT;
      _TAV_perror("after");
    }).join();

    EXPECT_EQ(cancel_state, PTHREAD_CANCEL_ENABLE)
        << "the jump left cancellation off";
    EXPECT_EQ(sigismember(&mask_after, SIGTERM),
              sigismember(&mask_before, SIGTERM))
        << "the jump left the thread's signals blocked";
    // Whole calls, and then the last report: the second report's may come
    // between the long one's two, as each call takes the stream afresh.
    const std::string prefix = kLongPrefix + ":";
    const std::string text = "No such file or directory\n";
    const std::string again = "again:";
    const std::string again_text = "Permission denied\n";
    const std::string after = "after:No such file or directory\n";
    const std::string output = capture.finish();
    EXPECT_TRUE(output == prefix + text + again + again_text + after ||
                output == prefix + again + text + again_text + after ||
                output == prefix + again + again_text + text + after)
        << "the reports do not arrive as whole calls (" << output.size()
        << " bytes, against "
        << prefix.size() + text.size() + again.size() + again_text.size() +
               after.size()
        << ")";
  }
}

// A program whose other threads block signals, so that its first thread
// takes them all, must still end on SIGTERM while that thread waits for a
// holder blocked on a full pipe.
TEST(Hazards, AProgramWaitingForAHeldStreamEndsOnSigterm) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    const int unread = stderr_on_unread_pipe();
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool started = unread >= 0 && start_blocked_holder(unread);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
      _exit(25);
    }
    errno = EPERM;
    _TAV_perror("waiter");
    _exit(0);
  }
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child, SIGTERM);
  const int status = wait_for(child, std::chrono::seconds(5));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "status " << status
      << (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
              ? ": SIGTERM did not end it, and it was killed"
              : "");
}

namespace {
// Runs the calling thread on one processor only, at the lowest priority.
bool on_processor_at_idle_priority(int processor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  sched_param none = {};
  return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
         pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
}

using Calls = std::vector<std::string>;

// Whether `output` is the calls of `reports` in some interleaving that
// keeps each report's own calls in order.
bool interleaves(const std::string &output, std::vector<Calls> reports) {
  if (output.empty()) {
    for (const Calls &calls : reports) {
      if (!calls.empty()) {
        return false;
      }
    }
    return true;
  }
  for (Calls &calls : reports) {
    if (!calls.empty() && output.compare(0, calls[0].size(), calls[0]) == 0) {
      const std::string call = calls[0];
      calls.erase(calls.begin());
      if (interleaves(output.substr(call.size()), reports)) {
        return true;
      }
      calls.insert(calls.begin(), call);
    }
  }
  return false;
}

// A processor this process may run on.
int a_processor_of_ours() {
  cpu_set_t ours;
  CPU_ZERO(&ours);
  if (sched_getaffinity(0, sizeof ours, &ours) == 0) {
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
      if (CPU_ISSET(processor, &ours)) {
        return processor;
      }
    }
  }
  return 0;
}
} // namespace

// A release wakes one sleeper. A sleeper that leaves its call before it
// runs again, by a handler that jumps out of it or by cancellation, must not
// leave the sleeper after it asleep on a free stream. The two share one
// processor at the lowest priority with a busy thread beside them, so that
// the woken one is still waiting to run when the signal reaches it (or
// between its two calls, which hold nothing).
TEST(Hazards, AWokenWaiterThatLeavesTakesNoWakeWithIt) {
  const Watchdog watchdog(kWatchdogSeconds);
  const Handler handler(SIGUSR1, jump_out, 0);
  const int processor = a_processor_of_ours();
  // Everything else of the test's runs beside it.
  cpu_set_t ours;
  cpu_set_t others;
  CPU_ZERO(&ours);
  ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
  others = ours;
  CPU_CLR(processor, &others);
  if (CPU_COUNT(&others) == 0) {
    GTEST_SKIP() << "the test needs two processors";
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof others, &others), 0);
  enum class Leaves { kByJump, kByCancellation };
  for (const Leaves leaves : {Leaves::kByJump, Leaves::kByCancellation}) {
    SCOPED_TRACE(leaves == Leaves::kByJump ? "by a jump" : "by cancellation");
    PipeCapture capture(kHeldPipe);
    // The holder makes the first leave itself, the moment its release has
    // woken it. Sent from any other thread, the signal or the cancellation
    // may come only after the first has run and taken the stream (under
    // qemu-user, whose threads are slow to end, often enough), and a call
    // left while it holds the stream holds it for good.
    std::atomic<pthread_t> first_thread{};
    std::thread holder([&] {
      errno = ENOENT;
      _TAV_perror(kLongPrefix.c_str());
      if (leaves == Leaves::kByJump) {
        pthread_kill(first_thread.load(), SIGUSR1);
      } else {
        pthread_cancel(first_thread.load());
      }
    });
    capture.wait_until_full();

    std::atomic<bool> placed{true};
    std::thread first([&] {
      placed = placed && on_processor_at_idle_priority(processor);
      if (sigsetjmp(jump_back, 1) == 0) {
        errno = EPERM;
        _TAV_perror("first");
      }
    });
    first_thread = first.native_handle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic<bool> second_done{false};
    std::thread second([&] {
      placed = placed && on_processor_at_idle_priority(processor);
      errno = EACCES;
      _TAV_perror("second");
      second_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::atomic<bool> busy{true};
    std::thread hog([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor, &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      while (busy) {
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    capture.resume();
    holder.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    busy = false;
    hog.join();
    first.join();

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!second_done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(placed) << "the waiters could not be placed on one processor";
    if (!second_done) {
      second.detach();
      capture.resume();
      ADD_FAILURE() << "the second waiter still sleeps on a free stream";
      continue;
    }
    second.join();
    // Each call takes the stream afresh, so whole calls of the reports may
    // stand in any order after the one that held it. The first may have
    // written its report after all, where it ran before the signal or
    // where its wait is no cancellation point.
    const std::string prefix = kLongPrefix + ":";
    const std::string output = capture.finish();
    ASSERT_EQ(output.substr(0, prefix.size()), prefix);
    const std::string rest = output.substr(prefix.size());
    const Calls holders = {"No such file or directory\n"};
    const Calls seconds = {"second:", "Permission denied\n"};
    const Calls firsts = {"first:", "Operation not permitted\n"};
    EXPECT_TRUE(interleaves(rest, {holders, seconds}) ||
                interleaves(rest, {holders, seconds, {"first:"}}) ||
                interleaves(rest, {holders, seconds, firsts}))
        << rest;
  }
  pthread_setaffinity_np(pthread_self(), sizeof ours, &ours);
}

namespace {
// Where the handler below made a child, and the file the child reports to.
volatile sig_atomic_t made_child = 0;
volatile sig_atomic_t in_the_child = 0;
int child_log = -1;

// Makes a child by _Fork, which runs no fork handler; in the child, the
// interrupted report goes on, into the log.
void fork_from_handler(int /*unused*/) {
  const int saved = errno;
  const pid_t child = _Fork();
  if (child == 0) {
    in_the_child = 1;
    dup2(child_log, STDERR_FILENO);
  } else {
    made_child = child;
  }
  errno = saved;
}
} // namespace

// A handler that lands while its thread waits for a stream held by another
// thread makes a child, and returns there: the waiting report goes on in
// the child, where the holder does not exist, and must not wait for it.
TEST(Hazards, AChildMadeByAHandlerWhileItsThreadWaitsReportsThere) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  // _Fork runs no fork handler: the child knows itself by a zeroed page.
  const std::string why = why_no_page_is_zeroed(kChildKinds[1]);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const Watchdog watchdog(kWatchdogSeconds);
  const Handler handler(SIGUSR1, fork_from_handler, 0);
  for (const WaitingCase &c : kWhileItWaits) {
    SCOPED_TRACE(c.name);
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    child_log = fileno(log);
    made_child = 0;
    PipeCapture capture(kHeldPipe);
    pthread_t holder;
    ASSERT_TRUE(start_blocked_holder(capture, &holder));

    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
      waiting = true;
      errno = EPERM;
      _TAV_perror("waiter");
      if (in_the_child != 0) {
        _exit(0);
      }
    });
    while (!waiting) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(c.before_the_signal);
    pthread_kill(waiter.native_handle(), SIGUSR1);
    while (made_child == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int status = wait_for(made_child, std::chrono::seconds(10));
    capture.resume();
    pthread_join(holder, nullptr);
    waiter.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's report waited for a holder it does not have";
    EXPECT_EQ(read_file(child_log), "waiter:Operation not permitted\n");
    std::fclose(log);
    // In the parent, the waiter's report goes on too, whole, perhaps
    // between the holder's two calls.
    const std::string prefix = kLongPrefix + ":";
    const std::string output = capture.finish();
    ASSERT_EQ(output.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(interleaves(output.substr(prefix.size()),
                            {{"No such file or directory\n"},
                             {"waiter:", "Operation not permitted\n"}}))
        << "the reports do not arrive as whole calls";
  }
}
