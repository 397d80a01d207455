// SPDX-License-Identifier: MIT
// What the suites of reports in hostile situations share: a watchdog that
// ends a test that hangs, a holder blocked in a report, children made and
// waited for, handlers, sandboxes, and a check of how reports interleave.
#ifndef TAV_TESTS_HAZARD_H
#define TAV_TESTS_HAZARD_H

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

#include "fixtures.h"

#if defined(__SANITIZE_THREAD__)
#define TAV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAV_UNDER_TSAN 1
#endif
#endif
#ifdef TAV_UNDER_TSAN
// Why the tests that fork a process with other threads skip there.
inline constexpr char kNoForkedChildUnderTsan[] =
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

inline constexpr unsigned kWatchdogSeconds = 60;
inline const std::string kLongPrefix = patterned_text(1 << 20);
inline const std::string kLongReport =
    kLongPrefix + ":No such file or directory\n";

inline void *report_long_prefix(void * /*unused*/) {
  errno = ENOENT;
  _TAV_perror(kLongPrefix.c_str());
  pthread_testcancel();
  return nullptr;
}

// A pipe on descriptor 2 of one page, which nobody reads until resume().
inline const PipeCapture::Options kHeldPipe = {
    65536, std::chrono::microseconds(0), 4096, true};

// Starts a thread that reports the long prefix into a held capture, and
// returns once it is blocked there, holding the stream.
inline bool start_blocked_holder(const PipeCapture &capture,
                                 pthread_t *holder) {
  if (pthread_create(holder, nullptr, report_long_prefix, nullptr) != 0) {
    return false;
  }
  capture.wait_until_full();
  return true;
}

// Whether the thread of this process with that kernel id is asleep in a
// call (its state in /proc, which qemu-user gives for the host's thread
// too): a thread that is only waiting for a processor is not.
inline bool thread_is_asleep(pid_t thread) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat",
                static_cast<int>(thread));
  const int file = open(path, O_RDONLY);
  const std::string line = read_file(file);
  close(file);
  const std::size_t name_end = line.rfind(") ");
  return name_end != std::string::npos && line.size() > name_end + 2 &&
         line[name_end + 2] == 'S';
}

// Waits for the child at most the given time, then kills it.
inline int wait_for(pid_t child, std::chrono::seconds most) {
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

// For the children below, which cannot use a capture's reader thread:
// descriptor 2 on a pipe of one page that nobody reads, so that a report
// longer than that blocks in it for as long as the process lives. Gives
// the reading end, or -1.
inline int stderr_on_unread_pipe() {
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
inline bool start_blocked_holder(int unread) {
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

// Every processor this process may run on kept busy, for the life of the
// object, by a process of its own that runs a loop: the threads of a test
// then get a share of a processor, as on a loaded machine. The loops end
// with the object, or with the process that made them.
class BusyProcessors {
public:
  BusyProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : 2;
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t loop = fork();
      if (loop == 0) {
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile bool forever = getppid() == parent;
        while (forever) {
        }
        _exit(0);
      }
      if (loop > 0) {
        loops_.push_back(loop);
      }
    }
  }
  BusyProcessors(const BusyProcessors &) = delete;
  BusyProcessors &operator=(const BusyProcessors &) = delete;
  ~BusyProcessors() {
    for (const pid_t loop : loops_) {
      kill(loop, SIGKILL);
      (void)waitpid(loop, nullptr, 0);
    }
  }

private:
  std::vector<pid_t> loops_;
};

// The results of in_child's bodies that mean this system cannot set the
// test up, and why.
inline constexpr int kNoNamespaces = 10;
inline constexpr int kNoSeccomp = 11;

inline std::string why_not_set_up(int status) {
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

// Denies the calls with EPERM, as a sandbox's filter does. Gives false
// where the system takes no filter.
inline bool deny_calls(std::initializer_list<long> calls,
                       std::uint32_t action) {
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

// Why a sandbox that denies the calls cannot be made here, tried in a child
// so that this process stays free of it; "" where it can.
inline std::string why_no_sandbox(std::initializer_list<long> calls) {
  return why_not_set_up(in_child([calls] {
    return deny_calls(calls, SECCOMP_RET_ERRNO | EPERM) ? 0 : kNoSeccomp;
  }));
}

// When a signal reaches a report that waits for the stream: while it
// looks at the stream, or once it has gone to sleep on it.
struct WaitingCase {
  const char *name;
  std::chrono::milliseconds before_the_signal;
};
inline const WaitingCase kWhileItWaits[] = {
    {"while it looks", std::chrono::milliseconds(0)},
    {"while it sleeps", std::chrono::milliseconds(100)},
};

using Calls = std::vector<std::string>;

// Whether `output` is the calls of `reports` in some interleaving that
// keeps each report's own calls in order.
inline bool interleaves(const std::string &output, std::vector<Calls> reports) {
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

#endif // TAV_TESTS_HAZARD_H
