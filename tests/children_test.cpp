// SPDX-License-Identifier: MIT
// Children that report: made by fork, _Fork, clone, the fork system call or
// vfork, while another thread of the parent holds the stream, in a sandbox,
// in a new pid namespace, or by a handler while its thread waits. A child's
// report must arrive whole and never wait for a holder it does not have.
#include "hazard.h"

#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/mount.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {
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

INSTANTIATE_TEST_SUITE_P(Children, ChildMade, ::testing::ValuesIn(kChildKinds),
                         [](const ::testing::TestParamInfo<ChildKind> &info) {
                           return std::string(info.param.name);
                         });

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

// Thread ids start again at 1 in a new pid namespace: here the parent's
// blocked holder and the child's own thread are both thread 2 of their
// namespaces. The child must not take that thread for the holder.
TEST(Children, AChildWhoseThreadHasTheParentHoldersThreadId) {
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
  const std::string why = why_no_sandbox({SYS_madvise, SYS_tgkill});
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

INSTANTIATE_TEST_SUITE_P(Children, ChildMadeInASandbox,
                         ::testing::ValuesIn(kChildKinds),
                         [](const ::testing::TestParamInfo<ChildKind> &info) {
                           return std::string(info.param.name);
                         });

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

// Where no page can be zeroed, a child that shares its parent's memory (by
// vfork, as a shell's failed exec reports) must not take the stream from
// under its parent's threads, nor leave its own mark on it.
TEST(Children, VforkChildrenReportInASandboxBesideTheirParentsThreads) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const Watchdog watchdog(kWatchdogSeconds);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string why = why_no_sandbox({SYS_madvise});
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

// A child of vfork killed in the middle of its report holds the stream under
// the number of the parent's thread that made it. What that thread does
// once the kill lets it go on, after it has reaped the child, until the
// test lets it go: the other threads' reports must go on within seconds
// whatever it is, and its own reports come out too.
enum class Then {
  kEnds,
  kReads,
  kPolls,
  kSelects,
  kWaitsInEpoll,
  kAccepts,
  kSleeps,
  kSpins,
  kWritesElsewhere,
};

struct AfterTheKill {
  const char *name;
  bool reports_again; // first
  Then then;
  bool sandboxed; // where no page can be zeroed (madvise denied)
};

void PrintTo(const AfterTheKill &after, std::ostream *out) {
  *out << after.name;
}

const AfterTheKill kAfterTheKill[] = {
    {"ItsThreadEnds", false, Then::kEnds, false},
    {"ItsThreadWaitsElsewhere", false, Then::kReads, false},
    {"ItsThreadReportsAndWaitsElsewhere", true, Then::kReads, false},
    {"ItsThreadWaitsElsewhereInASandbox", false, Then::kReads, true},
    {"ItsThreadPolls", false, Then::kPolls, false},
    {"ItsThreadSelects", false, Then::kSelects, false},
    {"ItsThreadWaitsInEpoll", false, Then::kWaitsInEpoll, false},
    {"ItsThreadAccepts", false, Then::kAccepts, false},
    {"ItsThreadSleeps", false, Then::kSleeps, false},
    {"ItsThreadSpins", false, Then::kSpins, false},
    {"ItsThreadReportsAndSpins", true, Then::kSpins, false},
    {"ItsThreadSpinsInASandbox", false, Then::kSpins, true},
    {"ItsThreadWritesElsewhere", false, Then::kWritesElsewhere, false},
};

// The longest the other threads' report may wait, with every processor
// busy: a waiter's longest sleep (about a second) twice, and the time a
// loaded machine takes to give a thread that runs a loop a quarter second
// of processor time; and where the thread has reported again, which takes
// the stream back as its own and lets it go, no sleep.
constexpr auto kMostAfterTheKill = std::chrono::seconds(12);
constexpr auto kMostAfterAReportAgain = std::chrono::milliseconds(700);

volatile pid_t child_to_kill = 0;
// Set by the child: where vfork copies the memory (qemu-user makes it a
// fork), its parent does not see it.
volatile sig_atomic_t child_shares_memory = 0;

// The child reports the long prefix into the held pipe, and is killed
// there.
__attribute__((noinline)) pid_t vfork_child_killed_in_report() {
  const pid_t child = vfork();
  if (child == 0) {
    child_shares_memory = 1;
    child_to_kill = getpid();
    errno = EACCES;
    _TAV_perror(kLongPrefix.c_str());
    _exit(0);
  }
  return child;
}

// What the thread does until `let_go`: each way of waiting has its own
// descriptor, made ready by let_go().
class Afterwards {
public:
  Afterwards() {
    (void)!pipe(ready_);
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // An abstract name, of this process's own.
    (void)std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                        "tav-after-the-kill-%d", static_cast<int>(getpid()));
    (void)bind(listener_, reinterpret_cast<sockaddr *>(&address),
               sizeof address);
    (void)listen(listener_, 1);
    (void)!pipe(elsewhere_);
    (void)fcntl(elsewhere_[1], F_SETPIPE_SZ, 4096);
  }
  Afterwards(const Afterwards &) = delete;
  Afterwards &operator=(const Afterwards &) = delete;
  ~Afterwards() {
    for (const int descriptor :
         {ready_[0], ready_[1], listener_, elsewhere_[0], elsewhere_[1]}) {
      close(descriptor);
    }
  }

  void run(Then then) {
    char byte;
    pollfd entry = {ready_[0], POLLIN, 0};
    switch (then) {
    case Then::kEnds:
      break;
    case Then::kReads:
      (void)!read(ready_[0], &byte, 1);
      break;
    case Then::kPolls:
      (void)poll(&entry, 1, -1);
      break;
    case Then::kSelects: {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(ready_[0], &set);
      (void)select(ready_[0] + 1, &set, nullptr, nullptr, nullptr);
      break;
    }
    case Then::kWaitsInEpoll: {
      const int epoll = epoll_create1(EPOLL_CLOEXEC);
      epoll_event event = {};
      event.events = EPOLLIN;
      (void)epoll_ctl(epoll, EPOLL_CTL_ADD, ready_[0], &event);
      (void)epoll_wait(epoll, &event, 1, -1);
      close(epoll);
      break;
    }
    case Then::kAccepts:
      (void)accept(listener_, nullptr, nullptr);
      break;
    case Then::kSleeps:
      while (!let_go_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      break;
    case Then::kSpins:
      while (!let_go_.load(std::memory_order_relaxed)) {
      }
      break;
    case Then::kWritesElsewhere: {
      // Into a full pipe that nobody reads until let_go closes it.
      static const std::string kBlock(1 << 16, 'w');
      (void)!write(elsewhere_[1], kBlock.data(), kBlock.size());
      break;
    }
    }
  }

  void let_go() {
    let_go_ = true;
    (void)!write(ready_[1], "x", 1);
    (void)shutdown(listener_, SHUT_RDWR);
    close(elsewhere_[0]);
    elsewhere_[0] = -1;
  }

private:
  int ready_[2] = {-1, -1};
  int listener_ = -1;
  int elsewhere_[2] = {-1, -1};
  std::atomic<bool> let_go_{false};
};

// Kills the child once it is blocked in its report, and waits for its
// end, which lets its parent's thread go on.
void kill_the_child(PipeCapture &capture) {
  capture.wait_until_full();
  while (child_to_kill == 0) {
    sched_yield();
  }
  kill(child_to_kill, SIGKILL);
  // Dead before the pipe drains, or its write would go on between the
  // report's two calls.
  siginfo_t ended;
  (void)waitid(P_PID, static_cast<id_t>(child_to_kill), &ended,
               WEXITED | WNOWAIT);
}

// Gives 0 where another thread's report came out in time after the kill,
// and the thread's own.
int report_after_vfork_child_killed(const AfterTheKill &after) {
  {
    // The process's own first report, before any child.
    const NullStderr quiet;
    errno = ENOENT;
    _TAV_perror("first");
  }
  // A write to the closed pipe ends the thread's write, not the process.
  signal(SIGPIPE, SIG_IGN);
  PipeCapture capture(kHeldPipe);
  Afterwards afterwards;
  std::thread maker([&] {
    int status = 0;
    // Where vfork copies the memory (qemu-user makes it a fork), the child
    // is known here at once; the child's own store is not seen.
    child_to_kill = vfork_child_killed_in_report();
    (void)waitpid(child_to_kill, &status, 0);
    if (after.reports_again) {
      errno = EPERM;
      _TAV_perror("again");
    }
    afterwards.run(after.then);
  });
  kill_the_child(capture);
  capture.resume();
  // The maker has gone on: it reaps the child, and then does its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  errno = ENOENT;
  _TAV_perror("after");
  const auto took = std::chrono::steady_clock::now() - before;
  afterwards.let_go();
  maker.join();
  // Each report is two calls, and the other's may come between them.
  const std::string output = capture.finish();
  const auto arrived = [&output](const char *call) {
    return output.find(call) != std::string::npos;
  };
  if (!arrived("after:") || !arrived("No such file or directory\n")) {
    return 21;
  }
  if (after.reports_again &&
      (!arrived("again:") || !arrived("Operation not permitted\n"))) {
    return 22;
  }
  return took <= (after.reports_again ? kMostAfterAReportAgain
                                      : kMostAfterTheKill)
             ? 0
             : 25;
}

constexpr char kAfterTheKillFailures[] =
    "21: it was lost; 22: the maker's own report was lost; 25: it came out "
    "late";

class VforkChildKilled : public ::testing::TestWithParam<AfterTheKill> {};

// The parent's other threads go on: a waiter finds, after its longest
// sleep, that the holder's thread has ended or is not in the report, and
// takes the stream; with every processor kept busy by other processes, so
// that the thread gets only a share of one.
TEST_P(VforkChildKilled, InItsReportLeavesTheStreamToTheOthers) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const AfterTheKill after = GetParam();
  if (after.sandboxed) {
    const std::string why = why_no_sandbox({SYS_madvise});
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  const int status = in_child(
      [after] {
        if (after.sandboxed &&
            !deny_calls({SYS_madvise}, SECCOMP_RET_ERRNO | EPERM)) {
          return kNoSeccomp;
        }
        const BusyProcessors busy;
        return report_after_vfork_child_killed(after);
      },
      30);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status)
              ? "killed: the report after the kill waited for ever"
              : kAfterTheKillFailures)
      << " (status " << status << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Children, VforkChildKilled, ::testing::ValuesIn(kAfterTheKill),
    [](const ::testing::TestParamInfo<AfterTheKill> &info) {
      return std::string(info.param.name);
    });

// The same in a child of fork made by a thread that had reported before
// the fork: that thread makes the vfork child, sleeps once it has reaped
// it, and another thread of the child reports.
TEST(Children, AVforkChildKilledInAForkChildOfAThreadThatReported) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  {
    const NullStderr quiet;
    errno = ENOENT;
    _TAV_perror("before the fork");
  }
  const int status = in_child(
      [] {
        PipeCapture capture(kHeldPipe);
        Afterwards afterwards;
        int result = 0;
        std::thread other([&] {
          kill_the_child(capture);
          capture.resume();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const auto before = std::chrono::steady_clock::now();
          errno = ENOENT;
          _TAV_perror("after");
          result =
              std::chrono::steady_clock::now() - before <= kMostAfterTheKill
                  ? 0
                  : 25;
          afterwards.let_go();
        });
        int child_status = 0;
        child_to_kill = vfork_child_killed_in_report();
        (void)waitpid(child_to_kill, &child_status, 0);
        afterwards.run(Then::kSleeps);
        other.join();
        const std::string output = capture.finish();
        return output.find("after:") == std::string::npos ? 21 : result;
      },
      20);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status)
              ? "killed: the report after the kill waited for ever"
              : kAfterTheKillFailures)
      << " (status " << status << ")";
}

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

// A handler that lands while its thread waits for a stream held by another
// thread makes a child, and returns there: the waiting report goes on in
// the child, where the holder does not exist, and must not wait for it.
TEST(Children, AChildMadeByAHandlerWhileItsThreadWaitsReportsThere) {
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
} // namespace

namespace {
// Hides /proc from this process, in a mount namespace of its own; false
// where the system makes none here.
bool without_proc() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

constexpr int kVforkCopies = 78;

// Where /proc cannot be read, a waiter cannot tell where the killed
// child's parent thread is: the other threads' report waits, as the manual
// says, until that thread reports again, which takes the stream back.
int report_after_vfork_child_killed_without_proc() {
  if (!without_proc()) {
    return kNoNamespaces;
  }
  {
    const NullStderr quiet;
    errno = ENOENT;
    _TAV_perror("first");
  }
  PipeCapture capture(kHeldPipe);
  std::atomic<bool> report_again{false};
  std::atomic<bool> after_out{false};
  std::thread maker([&] {
    int status = 0;
    child_to_kill = vfork_child_killed_in_report();
    (void)waitpid(child_to_kill, &status, 0);
    while (!report_again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    errno = EPERM;
    _TAV_perror("again");
  });
  kill_the_child(capture);
  capture.resume();
  std::thread other([&] {
    errno = ENOENT;
    _TAV_perror("after");
    after_out = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const bool waited = !after_out;
  report_again = true;
  maker.join();
  other.join();
  const std::string output = capture.finish();
  if (child_shares_memory == 0) {
    return kVforkCopies; // the child held nothing of the parent's
  }
  if (!waited) {
    return 27;
  }
  return output.find("after:") != std::string::npos &&
                 output.find("again:") != std::string::npos
             ? 0
             : 21;
}
} // namespace

TEST(Children, AVforkChildKilledWhereProcCannotBeRead) {
#ifdef TAV_UNDER_TSAN
  GTEST_SKIP() << kNoForkedChildUnderTsan;
#endif
  const int status = in_child(
      [] { return report_after_vfork_child_killed_without_proc(); }, 20);
  const std::string why = why_not_set_up(status);
  if (!why.empty()) {
    GTEST_SKIP() << "no mount namespace: " << why;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kVforkCopies) {
    GTEST_SKIP() << "vfork copies the memory here (qemu-user makes it a fork)";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "21: a report was lost; 27: a waiter took the stream with nothing "
         "to tell it by (status "
      << status << ")";
}
