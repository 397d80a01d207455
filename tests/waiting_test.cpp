// SPDX-License-Identifier: MIT
// Reports that wait: for a holder blocked on a full pipe, on a kernel without
// the 32-bit time calls, for a non-blocking descriptor that is full, and
// waiters that leave by cancellation, a handler's jump or SIGTERM. A waiter
// sleeps rather than spins, and no report waits for ever.
#include "hazard.h"

#include <algorithm>

#include <sys/socket.h>

namespace {
// A holder blocked on a full pipe for `held`, and a thread that reports
// meanwhile: gives what arrived, and the processor time the waiter used
// while the holder was blocked, from the moment its report began (the
// thread's own start is not counted).
std::string waiter_on_a_blocked_holder(std::chrono::milliseconds held,
                                       double *waiter_milliseconds) {
  PipeCapture capture(kHeldPipe);
  pthread_t writer;
  if (!start_blocked_holder(capture, &writer)) {
    return "";
  }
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
  timespec began = {};
  timespec used = {};
  if (pthread_getcpuclockid(waiter.native_handle(), &waiter_clock) == 0) {
    (void)clock_gettime(waiter_clock, &began);
    std::this_thread::sleep_for(held);
    (void)clock_gettime(waiter_clock, &used);
  }
  capture.resume();
  pthread_join(writer, nullptr);
  waiter.join();
  *waiter_milliseconds =
      (used.tv_sec - began.tv_sec) * 1e3 + (used.tv_nsec - began.tv_nsec) / 1e6;
  return capture.finish();
}

// Each report is two calls, each whole; the waiter's may come between the
// long one's two, since the long one's second call takes the stream afresh
// (on a slow machine the waiter can be first to it).
::testing::AssertionResult four_whole_calls(const std::string &output) {
  const std::string prefix = kLongPrefix + ":";
  const std::string text = "No such file or directory\n";
  const std::string waiter_prefix = "waiter:";
  const std::string waiter_text = "Operation not permitted\n";
  if (output == prefix + text + waiter_prefix + waiter_text ||
      output == prefix + waiter_prefix + text + waiter_text ||
      output == prefix + waiter_prefix + waiter_text + text) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the two reports do not arrive as four whole calls ("
         << output.size() << " bytes, against "
         << prefix.size() + text.size() + waiter_prefix.size() +
                waiter_text.size()
         << ")";
}

// A report that finds the stream held spins for some microseconds, then
// naps between its looks for about a millisecond before it sleeps: while
// the holder is blocked on a full pipe it must not spin. The naps cost some
// tenths of a millisecond of processor time here; the earlier millisecond
// of spinning cost 0.8-1.0 within the same measure. The least of three
// rounds counts: a loaded machine only adds to what a nap costs (one CI run
// measured 0.85 ms once), while a spin costs its millisecond every time.
TEST(Waiting, AWaiterOnABlockedHolderSleeps) {
  const Watchdog watchdog(kWatchdogSeconds);
  double milliseconds = 0;
  for (int round = 0; round < 3; ++round) {
    double used = 0;
    const std::string output =
        waiter_on_a_blocked_holder(std::chrono::milliseconds(500), &used);
    EXPECT_TRUE(four_whole_calls(output));
    milliseconds = round == 0 ? used : std::min(milliseconds, used);
  }
#if (defined(__x86_64__) || defined(__i386__)) && !defined(TAV_UNDER_TSAN)
  EXPECT_LT(milliseconds, 0.75) << "the waiter spun";
#else
  // Other processors run here under qemu-user, and ThreadSanitizer
  // intercepts each nap, both of which make a nap cost several times as
  // much: half a second's spin still fails.
  EXPECT_LT(milliseconds, 50) << "the waiter spun";
#endif
}

// A waiter asks what a holder that has not changed for its longest sleep
// is doing, and takes the stream from one that has left: a holder blocked
// in its write for several such sleeps has not, and is waited for.
TEST(Waiting, AHolderBlockedForSecondsIsWaitedFor) {
  const Watchdog watchdog(kWatchdogSeconds);
  double milliseconds = 0;
  EXPECT_TRUE(four_whole_calls(waiter_on_a_blocked_holder(
      std::chrono::milliseconds(3500), &milliseconds)));
}

// A 32-bit kernel may be built without the calls that take a 32-bit time.
// In a child where futex, ppoll and clock_nanosleep fail with ENOSYS, a
// report that waits
// for a full pipe and one that waits for the stream must sleep through the
// calls' 64-bit-time forms, not spin, and both arrive whole. The child has
// no fork handlers to run and joins no thread, since the C library's own
// waits may lack the calls too.
#if defined(SYS_futex_time64) && defined(SYS_ppoll_time64)
int report_without_32_bit_time_calls() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ppoll, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_nanosleep, 1, 0),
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
  // A report with a prefix is two calls: the waiter's line comes after the
  // whole report, or between the prefix and its text.
  const std::string waiter_line = "waiter:Operation not permitted\n";
  const std::string expected = kLongReport + waiter_line;
  const std::string between =
      kLongPrefix + ":" + waiter_line + "No such file or directory\n";
  std::string output;
  char piece[65536];
  while (output.size() < expected.size()) {
    const ssize_t got = read(ends[0], piece, sizeof piece);
    if (got <= 0) {
      return 15;
    }
    output.append(piece, static_cast<std::size_t>(got));
  }
  return output == expected || output == between ? 0 : 16;
}
#endif

TEST(Waiting, AKernelWithoutThe32BitTimeCalls) {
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

TEST(Waiting, CancellingAThreadBlockedInAReport) {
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

TEST(NonBlocking, ADescriptorGetsTheWholeReport) {
  const Watchdog watchdog(kWatchdogSeconds);
  PipeCapture capture({512, std::chrono::microseconds(20), 4096, false, true});
  errno = ENOENT;
  _TAV_perror(kLongPrefix.c_str());
  const int error = errno;
  EXPECT_TRUE(capture.finish() == kLongReport)
      << "the report waits for the slow reader instead of dropping bytes";
  EXPECT_EQ(error, ENOENT) << "a report written out leaves errno as it was";
}

TEST(NonBlocking, ADescriptorStillEndsOnARealError) {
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

sigjmp_buf jump_back;
// Set while the thread is inside the report that jump_back leads out of. A
// signal that comes after it (where the report got the stream first) must
// not jump back into a frame that has returned.
thread_local volatile sig_atomic_t jump_armed = 0;

void jump_out(int /*unused*/) {
  if (jump_armed != 0) {
    jump_armed = 0;
    siglongjmp(jump_back, 1);
  }
}

// Makes the report as one that jump_out may leave.
void report_until_jumped_out(const char *prefix) {
  jump_armed = 1;
  _TAV_perror(prefix);
  jump_armed = 0;
}

// A handler may leave a report that is still waiting for the stream by
// siglongjmp, whether the report is looking at the stream or asleep on it:
// the thread keeps its cancellation state and its signal mask, and the
// stream is taken by the next report once its holder lets go.
TEST(Waiting, AHandlerJumpsOutOfAWaitingReport) {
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
        report_until_jumped_out("never");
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
TEST(Waiting, AProgramWaitingForAHeldStreamEndsOnSigterm) {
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

// Runs the calling thread on one processor only, at the lowest priority.
bool on_processor_at_idle_priority(int processor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  sched_param none = {};
  return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
         pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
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

// A release wakes one sleeper. A sleeper that leaves its call before it
// runs again, by a handler that jumps out of it or by cancellation, must not
// leave the sleeper after it asleep on a free stream. The two share one
// processor at the lowest priority with a busy thread beside them, so that
// the woken one is still waiting to run when the signal reaches it (or
// between its two calls, which hold nothing).
TEST(Waiting, AWokenWaiterThatLeavesTakesNoWakeWithIt) {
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
        report_until_jumped_out("first");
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
} // namespace

namespace {
// A handler that interrupts its thread's report and blocks there for longer
// than a waiter's longest sleep (2.5 s): on the thread's own stack, or on an
// alternate signal stack that lies above the thread's stack, in a mapping
// of its own. The thread is in its report all the while: another thread's
// report waits for the rest of it, however long the handler blocks.
struct BlockingHandler {
  const char *name;
  bool on_alternate_stack;
};

void PrintTo(const BlockingHandler &handler, std::ostream *out) {
  *out << handler.name;
}

const BlockingHandler kBlockingHandlers[] = {
    {"OnItsThreadsStack", false},
    {"OnAnAlternateStackAboveIt", true},
};

void block_in_handler(int /*unused*/) {
  const int saved = errno;
  timespec left = {2, 500000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

constexpr int kNoStackAbove = 77;

// Maps an alternate signal stack above the calling thread's stack, and
// makes it the thread's; false where no room was found.
bool alternate_stack_above_this_one() {
  constexpr std::size_t kSize = 64 * 1024;
  char here = 0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t base =
      (reinterpret_cast<std::uintptr_t>(&here) + page - 1) / page * page;
  for (std::uintptr_t step = 1; step <= 64; ++step) {
    void *want = reinterpret_cast<void *>(base + step * (16U << 20));
    void *got = mmap(want, kSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == want) {
      stack_t stack = {};
      stack.ss_sp = got;
      stack.ss_size = kSize;
      return sigaltstack(&stack, nullptr) == 0;
    }
    if (got != MAP_FAILED) {
      munmap(got, kSize);
    }
  }
  return false;
}

int other_report_waits_for_blocking_handler(bool on_alternate_stack) {
  PipeCapture capture(kHeldPipe);
  const Handler handler(SIGUSR1, block_in_handler,
                        on_alternate_stack ? SA_ONSTACK : 0);
  std::atomic<int> set_up{0};
  std::thread holder([&] {
    if (on_alternate_stack && !alternate_stack_above_this_one()) {
      set_up = -1;
      return;
    }
    set_up = 1;
    errno = ENOENT;
    _TAV_perror(kLongPrefix.c_str());
  });
  while (set_up == 0) {
    sched_yield();
  }
  if (set_up < 0) {
    capture.resume();
    holder.join();
    return kNoStackAbove;
  }
  capture.wait_until_full();
  pthread_kill(holder.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread other([] {
    errno = EPERM;
    _TAV_perror("other");
  });
  // Past the handler's block: the waiter has looked at the holder twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  capture.resume();
  holder.join();
  other.join();
  return interleaves(capture.finish(),
                     {{kLongPrefix + ":", "No such file or directory\n"},
                      {"other:", "Operation not permitted\n"}})
             ? 0
             : 26;
}

class HandlerBlocksInItsThreadsReport
    : public ::testing::TestWithParam<BlockingHandler> {};

TEST_P(HandlerBlocksInItsThreadsReport, AndTheThreadIsWaitedFor) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const BlockingHandler handler = GetParam();
  const int status = in_child(
      [handler] {
        return other_report_waits_for_blocking_handler(
            handler.on_alternate_stack);
      },
      20);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoStackAbove) {
    GTEST_SKIP() << "no room for a stack above the thread's";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "26: the other report came out inside the interrupted one (status "
      << status << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Waiting, HandlerBlocksInItsThreadsReport,
    ::testing::ValuesIn(kBlockingHandlers),
    [](const ::testing::TestParamInfo<BlockingHandler> &info) {
      return std::string(info.param.name);
    });
} // namespace

namespace {
// The processor time a process has had, in milliseconds, from
// /proc/PID/stat (user and system, in ticks of 1/100 s).
double processor_milliseconds(pid_t process) {
  const std::string path = "/proc/" + std::to_string(process) + "/stat";
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return -1;
  }
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[got] = '\0';
  const char *p = std::strrchr(text, ')');
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (p == nullptr ||
      std::sscanf(p + 2,
                  "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                  &user, &system) != 2) {
    return -1;
  }
  return static_cast<double>(user + system) * 10;
}
} // namespace

// A process whose holder is blocked on a full pipe, with 16 threads
// waiting for the stream, is stopped and continued: the waiters sleep on
// through both, with little processor time, and every report comes out
// whole once the pipe drains.
TEST(Waiting, SixteenWaitersOnAStoppedAndContinuedHolder) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  constexpr int kWaiters = 16;
  int output[2];
  int ready[2];
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_GE(fcntl(output[1], F_SETPIPE_SZ, 4096), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    close(output[0]);
    close(ready[0]);
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    pthread_t holder;
    if (pthread_create(&holder, nullptr, report_long_prefix, nullptr) != 0) {
      _exit(1);
    }
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([] {
        errno = EPERM;
        _TAV_perror("waiter");
      });
    }
    // Past their spin and naps: asleep on the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)!write(ready[1], "r", 1);
    for (std::thread &waiter : waiters) {
      waiter.join();
    }
    pthread_join(holder, nullptr);
    _exit(0);
  }
  close(output[1]);
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  kill(child, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(child, SIGCONT);
  const double before = processor_milliseconds(child);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const double after = processor_milliseconds(child);
  std::string all;
  char piece[65536];
  ssize_t got;
  while ((got = read(output[0], piece, sizeof piece)) > 0) {
    all.append(piece, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
  ASSERT_GE(before, 0);
  EXPECT_LT(after - before, 200) << "the waiters spun after the stop";
  std::vector<long> counts;
  EXPECT_TRUE(whole_calls(all,
                          {kLongPrefix + ":", "No such file or directory\n",
                           "waiter:", "Operation not permitted\n"},
                          &counts));
  ASSERT_EQ(counts.size(), 4U);
  EXPECT_EQ(counts[2], kWaiters);
}

// A non-blocking stream socket with a slow reader, as a log collector may
// hand a program: a 1 MiB report streams through it whole while four
// threads report short lines beside it, and no call is split by another.
TEST(NonBlocking, ASocketWithASlowReaderGetsEveryCallWhole) {
  const Watchdog watchdog(kWatchdogSeconds);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const int small = 4096;
  (void)setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);
  std::string all;
  std::thread reader([&all, from = ends[0]] {
    char piece[512];
    ssize_t got;
    while ((got = read(from, piece, sizeof piece)) > 0) {
      all.append(piece, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    close(from);
  });
  constexpr int kShortEach = 50;
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    errno = ENOENT;
    _TAV_perror(kLongPrefix.c_str());
  });
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int line = 0; line < kShortEach; ++line) {
        errno = EPERM;
        _TAV_perror("short");
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  reader.join();
  std::vector<long> counts;
  EXPECT_TRUE(whole_calls(all,
                          {kLongPrefix + ":", "No such file or directory\n",
                           "short:", "Operation not permitted\n"},
                          &counts));
  ASSERT_EQ(counts.size(), 4U);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[2], 4 * kShortEach);
}
