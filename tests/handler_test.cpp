// SPDX-License-Identifier: MIT
// Reports from signal handlers: inside their own thread's report, inside
// malloc, with an unknown number, on the system's signal stack size, and in
// the process's first report. The interrupted report completes unchanged.
#include "hazard.h"

#include <tav/err.h>
#include <tav/signal.h>

namespace {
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

// Numbers no system knows: their texts are made, not constant.
constexpr int kUnknown = 4242;
constexpr int kOtherUnknown = 5353;
constexpr char kUnknownLine[] = "handler:Unknown error 5353\n";
std::atomic<int> unknown_reports{0};

constexpr auto report_unknown_from_handler =
    report_from_handler<kOtherUnknown, unknown_reports>;

// A long report that a handler's reports land in again and again. Where a
// text is made (for an unknown number, or for every number where the C
// library makes texts in a buffer), the handlers' texts together are
// longer than the storage they are made in.
TEST(Handlers, SignalHandlerReportsInTheMiddleOfItsThreadsReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  struct Case {
    const char *name;
    int flags;
    int number;
    void (*handler)(int);
    std::atomic<int> *reports;
    const char *line;
    const char *text;
  };
  const Case cases[] = {
      {"interrupted writes fail with EINTR", 0, ENOENT,
       report_from_handler<EINTR, handler_reports>, &handler_reports,
       kHandlerLine, "No such file or directory"},
      {"interrupted writes are restarted", SA_RESTART, ENOENT,
       report_from_handler<EINTR, handler_reports>, &handler_reports,
       kHandlerLine, "No such file or directory"},
      {"unknown numbers in the report and the handler", SA_RESTART, kUnknown,
       report_unknown_from_handler, &unknown_reports, kUnknownLine,
       "Unknown error 4242"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Handler handler(SIGUSR1, c.handler, c.flags);
    *c.reports = 0;

    std::string output;
    {
      PipeCapture capture({512, std::chrono::microseconds(20), 4096});
      Signaller signaller(pthread_self(), SIGUSR1,
                          std::chrono::microseconds(300));
      errno = c.number;
      _TAV_perror(kLongPrefix.c_str());
      signaller.stop();
      output = capture.finish();
    }

    const int lines = take_out(output, c.line);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(lines, c.reports->load()) << "every handler's line arrives";
    const std::string expected = kLongPrefix + ":" + c.text + "\n";
    EXPECT_TRUE(output == expected)
        << "with the handlers' lines taken out, the interrupted report is "
           "exact; it ends with "
        << output.substr(output.size() > 40 ? output.size() - 40 : 0);
  }
}

TEST(Handlers, AHandlersUnknownNumberLeavesTheInterruptedReportItsOwn) {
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

// Two threads, each in a long call to a stream of its own, blocked on a
// full pipe: one writes to a stream on a descriptor, the other a _TAV_warnx
// line. The first one's handler writes a _TAV_warnx line, the other's
// writes to the first one's stream: each waits for the stream the other
// thread holds, and both must return, each line whole, the handlers' lines
// standing inside the other's output.
_TAV_FILE *first_threads_stream = nullptr;
thread_local bool on_the_first_thread = false;
constexpr char kFirstHandlersLine[] = "the first one's handler";
constexpr char kOtherHandlersLine[] = "the other's handler\n";

// Whether the thread of the process with this kernel id is blocked, with
// bytes of its write already in the pipe.
bool blocked_writing(pid_t thread, int pipe_end) {
  int queued = 0;
  return thread != 0 && ioctl(pipe_end, FIONREAD, &queued) == 0 &&
         queued != 0 && thread_is_asleep(thread);
}

// Everything from the pipe's reading end until it ends.
std::thread read_all(int from, std::string &text) {
  return std::thread([from, &text] {
    char piece[65536];
    ssize_t n;
    while ((n = read(from, piece, sizeof piece)) > 0) {
      text.append(piece, static_cast<std::size_t>(n));
    }
    close(from);
  });
}

void write_to_the_others_stream(int /*unused*/) {
  const int saved = errno;
  if (on_the_first_thread) {
    _TAV_warnx("%s", kFirstHandlersLine);
  } else {
    _TAV_fprintf(first_threads_stream, "%s", kOtherHandlersLine);
  }
  errno = saved;
}

int handlers_cross_streams() {
  const Handler handler(SIGUSR1, write_to_the_others_stream, SA_RESTART);
  int to_stderr[2];
  int ends[2];
  if (pipe(to_stderr) != 0 || fcntl(to_stderr[1], F_SETPIPE_SZ, 4096) < 0 ||
      dup2(to_stderr[1], STDERR_FILENO) < 0 || pipe(ends) != 0 ||
      fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0) {
    return 1;
  }
  close(to_stderr[1]);
  first_threads_stream = _TAV_fdopen(ends[1], "w");
  if (first_threads_stream == nullptr) {
    return 1;
  }
  std::atomic<pid_t> first_id{0};
  std::atomic<pid_t> other_id{0};
  std::thread first([&first_id] {
    on_the_first_thread = true;
    first_id = static_cast<pid_t>(syscall(SYS_gettid));
    (void)_TAV_fprintf(first_threads_stream, "%s\n", kLongPrefix.c_str());
  });
  std::thread other([&other_id] {
    other_id = static_cast<pid_t>(syscall(SYS_gettid));
    _TAV_warnx("%s", kLongPrefix.c_str());
  });
  while (!blocked_writing(first_id, ends[0]) ||
         !blocked_writing(other_id, to_stderr[0])) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pthread_kill(first.native_handle(), SIGUSR1);
  pthread_kill(other.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string stream_output;
  std::string stderr_output;
  std::thread stream_reader = read_all(ends[0], stream_output);
  std::thread stderr_reader = read_all(to_stderr[0], stderr_output);
  first.join();
  other.join();
  (void)_TAV_fclose(first_threads_stream);
  close(STDERR_FILENO);
  stream_reader.join();
  stderr_reader.join();
  const std::string name = _TAV_getprogname();
  if (take_out(stderr_output, name + ": " + kFirstHandlersLine + "\n") != 1 ||
      take_out(stream_output, kOtherHandlersLine) != 1) {
    return 2;
  }
  return stderr_output == name + ": " + kLongPrefix + "\n" &&
                 stream_output == kLongPrefix + "\n"
             ? 0
             : 3;
}

TEST(Handlers,
     TwoHandlersEachWritingToTheStreamTheOthersThreadHoldsBothReturn) {
  const int status = in_child(handlers_cross_streams, 20);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed: the handlers waited for ever"
                              : "2: a handler's line was lost or doubled; 3: "
                                "a call's output was not whole")
      << " (status " << status << ")";
}

constexpr int kMallocReports = 2000;

TEST(Handlers, AHandlerThatLandsInsideMallocReports) {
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
  _TAV_fprintf(&_TAV_stderr_, "child %d exited with status %d\n", 7, 1);
  errno = saved;
}

// Floating point's deepest calls: digits from the whole expansion of a
// subnormal, in a field that streams, and a line of quick digits.
void floating_on_alternate_stack(int /*unused*/) {
  unsigned char here = 0;
  handler_frame = &here;
  _TAV_fprintf(&_TAV_stderr_, "%5000.1100f|%.767e\n", 0x0.fffffffffffffp-1022,
               5e-324);
  _TAV_fprintf(&_TAV_stderr_, "rate %.17g\n", 1.0 / 3);
  // The largest whole part, made from a row of the powers of two.
  _TAV_fprintf(&_TAV_stderr_, "%f\n", 0x1.fffffffffffffp+1023);
}

// A report's own use of the stack, and a formatted line's, as the manuals
// give it; and a line of floating point's.
constexpr std::size_t kReportStackBytes = 6 * 1024;
constexpr std::size_t kFloatingStackBytes = 7 * 1024;

// What the handler writes on an alternate stack of sysconf(_SC_SIGSTKSZ)
// bytes, and how much of it the calls below the handler's frame used.
struct StackUse {
  std::string output;
  std::size_t used;
};

StackUse on_alternate_stack(void (*handler)(int)) {
  const auto size = static_cast<std::size_t>(sysconf(_SC_SIGSTKSZ));
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // A page below the stack that nothing may touch: running over the end
  // faults at once instead of writing over other memory.
  auto *mapping = static_cast<unsigned char *>(
      mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  EXPECT_NE(mapping, MAP_FAILED);
  EXPECT_EQ(mprotect(mapping, page, PROT_NONE), 0);
  unsigned char *const bottom = mapping + page;
  std::memset(bottom, 0xA5, size);

  stack_t stack = {};
  stack_t previous = {};
  stack.ss_sp = bottom;
  stack.ss_size = size;
  EXPECT_EQ(sigaltstack(&stack, &previous), 0);
  StackUse use{};
  {
    const Handler installed(SIGUSR2, handler, SA_ONSTACK);
    StderrCapture capture;
    raise(SIGUSR2);
    use.output = capture.finish();
  }
  sigaltstack(&previous, nullptr);
#ifndef TAV_UNDER_TSAN
  // ThreadSanitizer makes frames larger, and may run the handler elsewhere.
  EXPECT_TRUE(handler_frame > bottom && handler_frame < bottom + size)
      << "the handler ran on the alternate stack";
  const unsigned char *deepest = bottom;
  while (*deepest == 0xA5) {
    ++deepest;
  }
  use.used = static_cast<std::size_t>(handler_frame - deepest);
  std::printf("the calls used %zu bytes of stack below the handler, of the "
              "%zu that sysconf(_SC_SIGSTKSZ) gives\n",
              use.used, size);
#endif
  munmap(mapping, page + size);
  return use;
}

TEST(Handlers, AReportFitsTheSystemsSignalStackSize) {
#ifdef TAV_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's frames are larger than a plain build's";
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const StackUse use = on_alternate_stack(report_on_alternate_stack);
  EXPECT_EQ(use.output, "alternate stack:Unknown error 4242\n"
                        "No such file or directory\n"
                        "child 7 exited with status 1\n");
  EXPECT_LE(use.used, kReportStackBytes);
}

// The signal report's deepest line: information with every field, a
// made description (a number with none), and the plain line after it.
void signal_lines_on_alternate_stack(int /*unused*/) {
  unsigned char here = 0;
  handler_frame = &here;
  siginfo_t info{};
  info.si_signo = SIGCHLD;
  info.si_code = CLD_KILLED;
  info.si_pid = 4242;
  info.si_status = SIGRTMIN + 3;
  _TAV_psiginfo(&info, "reaper");
  _TAV_psignal(4242, "worker");
}

TEST(Handlers, TheSignalReportsFitTheStackTheManualsState) {
#ifdef TAV_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's frames are larger than a plain build's";
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const StackUse use = on_alternate_stack(signal_lines_on_alternate_stack);
  EXPECT_EQ(use.output, std::string("reaper: ") + strsignal(SIGCHLD) +
                            ", CLD_KILLED (child was killed), pid 4242, signal "
                            "SIGRTMIN+3\nworker: Unknown signal 4242\n");
#ifndef TAV_SIGNAL_TEXTS_FROM_STRSIGNAL
  // Where the texts are the host's strsignal's, an unknown number's is
  // made by its own formatter, on a stack of the host's measure.
  EXPECT_LE(use.used, kReportStackBytes);
#endif
}

TEST(Handlers, FloatingPointFitsTheStackTheManualsState) {
#ifdef TAV_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's frames are larger than a plain build's";
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  const StackUse use = on_alternate_stack(floating_on_alternate_stack);
  char expected[8192];
  const int size = std::snprintf(
      expected, sizeof expected, "%5000.1100f|%.767e\nrate %.17g\n%f\n",
      0x0.fffffffffffffp-1022, 5e-324, 1.0 / 3, 0x1.fffffffffffffp+1023);
  EXPECT_EQ(use.output, std::string(expected, static_cast<std::size_t>(size)));
  EXPECT_LE(use.used, kFloatingStackBytes);
}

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

// A process's first report makes the streams its own, with signals
// blocked; a handler that lands as they are being blocked reports all the
// same, and so does the report it interrupted.
TEST(Handlers, AHandlerLandsInTheProcesssFirstReport) {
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
} // namespace
