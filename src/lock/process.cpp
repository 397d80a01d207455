// SPDX-License-Identifier: MIT
#include "lock/process.h"

#include <tav/stdio.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iterator>

#include <fcntl.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/kernel.h"
#include "lock/lock.h"
#include "stream.h"

namespace tav {

namespace {
ProcessMark unmapped_mark{0};
// Where no page can be zeroed: the id of the process that has made the
// streams its own.
ProcessMark kept_mark{0};

// The mark to use from here on, mapping its page on the first call.
ProcessMark *mapped_process_mark() {
  ProcessMark *mark = process_mark.load(std::memory_order_acquire);
  if (mark != &unmapped_mark) {
    return mark;
  }
  mark = &kept_mark;
#ifdef MADV_WIPEONFORK
  const int saved = errno;
  void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) {
    if (::madvise(page, 4096, MADV_WIPEONFORK) == 0) {
      mark = static_cast<ProcessMark *>(page);
    } else {
      ::munmap(page, 4096);
    }
  }
  errno = saved;
#endif
  ProcessMark *expected = &unmapped_mark;
  if (!process_mark.compare_exchange_strong(expected, mark,
                                            std::memory_order_acq_rel)) {
    // Another thread, or a signal handler, mapped one first.
    if (mark != &kept_mark) {
      const int saved_again = errno;
      ::munmap(mark, 4096);
      errno = saved_again;
    }
    return expected;
  }
  return mark;
}

// The value the mark takes in this process once it has made the streams
// its own.
std::uint32_t marked_here(const ProcessMark *mark) {
  return mark == &kept_mark ? static_cast<std::uint32_t>(::getpid())
                            : kMarkedHere;
}

// Every signal blocked for the life of the object: a handler that reported
// while its own thread makes the streams the process's own would wait for
// that thread.
class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    (void)pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;
  ~SignalsBlocked() { (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_ = {};
};

// No thread of this process has taken the lock yet: a holder other than
// the calling thread is one of the parent's, and the waiter bit stands for
// the parent's waiters.
void forget_parents_holders() {
  LockWord &word = _TAV_stderr_.lock;
  if ((word.load(std::memory_order_relaxed) & kHolderMask) !=
      this_thread_id()) {
    word.store(0, std::memory_order_relaxed);
  }
}
// Where no page can be zeroed, a process that finds another's id in the
// mark, with no fork handler run, is a guest: its memory may be its
// parent's own (vfork, clone with CLONE_VM), where a parent's thread may
// hold the stream and will let it go, or a copy made without the handlers
// (_Fork, clone, the fork system call), where the holder is gone. It cannot
// tell which, so it leaves the mark and the word as they are, and forgets a
// holder only once the word has not changed for as long as a waiter's
// longest sleep: in a copy the holder never comes back, and in the parent's
// memory one blocked that long is written beside rather than waited for.
inline thread_local std::uint32_t stuck_word TAV_THREAD_STORAGE = 0;
inline thread_local long long stuck_since TAV_THREAD_STORAGE = 0;

void forget_stuck_holder() {
  LockWord &word = _TAV_stderr_.lock;
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  const std::uint32_t holder = seen & kHolderMask;
  if (holder == 0 || holder == this_thread_id()) {
    stuck_word = 0;
    return;
  }
  const long long now = kernel::monotonic_nanoseconds();
  if (seen != stuck_word) {
    stuck_word = seen;
    stuck_since = now;
    return;
  }
  if (now - stuck_since >= kLongestSleepNanoseconds) {
    (void)word.compare_exchange_strong(seen, 0, std::memory_order_relaxed,
                                       std::memory_order_relaxed);
    stuck_word = 0;
  }
}
} // namespace

std::atomic<ProcessMark *> process_mark{&unmapped_mark};

// One thread forgets, with its signals blocked; any other thread of the
// process that gets here meanwhile waits the moment it takes. Nothing else
// in the process can take a lock until then, so what the forgetting thread
// finds is all the parent's.
void enter_process() {
  ProcessMark *mark = mapped_process_mark();
  const std::uint32_t here = marked_here(mark);
  const std::uint32_t found = mark->load(std::memory_order_acquire);
  if (found == here) {
    return;
  }
  if (mark == &kept_mark && found != 0) {
    // Another process's id, and no fork handler has run here: see
    // forget_stuck_holder.
    forget_stuck_holder();
    return;
  }
  const SignalsBlocked blocked;
  long long entering_since = 0;
  for (;;) {
    std::uint32_t seen = mark->load(std::memory_order_acquire);
    if (seen == here) {
      return;
    }
    if (seen == (here | kEntering)) {
      // Another thread is at it: a few stores, with its signals blocked.
      // One still at it after a waiter's longest sleep was a child of
      // vfork, killed there, and the work is done again.
      const long long now = kernel::monotonic_nanoseconds();
      if (entering_since == 0) {
        entering_since = now;
      } else if (now - entering_since >= kLongestSleepNanoseconds &&
                 mark->compare_exchange_strong(seen, here | kEntering,
                                               std::memory_order_acq_rel,
                                               std::memory_order_relaxed)) {
        forget_parents_holders();
        mark->store(here, std::memory_order_release);
        return;
      }
      (void)sched_yield();
      continue;
    }
    // Anything else was left by a parent: nothing, its own mark, or a
    // parent's thread in the middle of this.
    if (mark->compare_exchange_weak(seen, here | kEntering,
                                    std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
      forget_parents_holders();
      mark->store(here, std::memory_order_release);
      return;
    }
  }
}

void enter_process_if_new() {
  if (!process_entered()) {
    enter_process();
  }
}

namespace {
#if defined(__linux__)
// The system calls a thread of this process may be blocked in that a holder
// never makes: a holder writes, and polls a descriptor that would block.
constexpr long kElsewhere[] = {
    SYS_wait4,           SYS_waitid,
    SYS_futex,           SYS_read,
    SYS_readv,           SYS_nanosleep,
    SYS_clock_nanosleep, SYS_rt_sigsuspend,
#if defined(SYS_futex_time64)
    SYS_futex_time64,    SYS_clock_nanosleep_time64,
#endif
#if defined(SYS_pause)
    SYS_pause,
#endif
};

// The kernel's id of the thread that pthread_self() names, read from the
// clock of its processor time, which Linux numbers after it (glibc and musl
// make the number without a system call). In a child of vfork that is the
// id of the parent's thread that made it, whose memory the child runs on:
// the thread that the child's number stands for.
std::uint32_t this_kernel_thread_id() {
  clockid_t clock = 0;
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0 ||
      (clock & 7) != 6) { // a thread's clock of its scheduled time
    return 0;
  }
  return static_cast<std::uint32_t>(~(clock >> 3));
}

// Through syscall(3), which is no cancellation point, with errno kept:
// the first number of /proc/self/task/ID/syscall, the call the thread is
// blocked in ("running" where it runs). A signal handler may ask.
bool kernel_thread_waits_elsewhere(std::uint32_t kernel_id) {
  static constexpr char kTasks[] = "/proc/self/task/";
  static constexpr char kCall[] = "/syscall";
  char path[sizeof kTasks + 10 + sizeof kCall];
  char *end = std::copy(kTasks, kTasks + sizeof kTasks - 1, path);
  char digits[10];
  char *first = digits + sizeof digits;
  for (std::uint32_t rest = kernel_id; rest != 0; rest /= 10) {
    *--first = static_cast<char>('0' + rest % 10);
  }
  end = std::copy(first, digits + sizeof digits, end);
  std::copy(kCall, kCall + sizeof kCall, end);
  const int saved = errno;
  char text[24];
  long size = -1;
  const long file = ::syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    size = ::syscall(SYS_read, file, text, sizeof text);
    (void)::syscall(SYS_close, file);
  }
  errno = saved;
  long call = 0;
  long at = 0;
  for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) {
    call = call * 10 + (text[at] - '0');
  }
  return at > 0 && at < size && text[at] == ' ' &&
         std::find(std::begin(kElsewhere), std::end(kElsewhere), call) !=
             std::end(kElsewhere);
}
#else
// No host but Linux tells what another thread is blocked in.
std::uint32_t this_kernel_thread_id() { return 0; }
bool kernel_thread_waits_elsewhere(std::uint32_t /*kernel_id*/) {
  return false;
}
#endif

// A thread's number, kept where the thread's end finds it. A thread that
// reports again from a later key's destructor takes a number afresh.
pthread_key_t number_key;
// An int, not a bool: a byte's atomic exchange is a call into libatomic on
// some targets (riscv64), and the library needs nothing but the C library.
std::atomic<int> number_key_made{0};

// The kernel's id of the thread that has each of the lower numbers, 0 where
// none is known, so that a waiter can ask the system what a holder's thread
// is doing (thread_waits_elsewhere). Numbers are handed out from the lowest,
// so only a process with tens of thousands of threads at once has numbers
// past these, and their holders are simply waited for.
constexpr std::uint32_t kThreadsKnown = 65536;
std::atomic<std::uint32_t> kernel_thread_ids[kThreadsKnown];

void know_kernel_thread_id(std::uint32_t id, std::uint32_t kernel_id) {
  if (id <= kThreadsKnown) {
    kernel_thread_ids[id - 1].store(kernel_id, std::memory_order_release);
  }
}

// Key destructors run while the ending thread's own variables still stand.
void give_back_number(void *number) {
  auto *id = static_cast<std::uint32_t *>(number);
  if (*id != 0) {
    know_kernel_thread_id(*id, 0);
    give_back_thread_id(*id);
    *id = 0;
  }
}

__attribute__((constructor)) void make_number_key() {
  number_key_made.store(
      pthread_key_create(&number_key, give_back_number) == 0 ? 1 : 0,
      std::memory_order_release);
}

// Unloaded by dlclose, the library must leave no destructor behind for
// the threads that live on.
__attribute__((destructor)) void delete_number_key() {
  if (number_key_made.exchange(0) != 0) {
    (void)pthread_key_delete(number_key);
  }
}
} // namespace

// A number taken before the library's constructors ran (by another
// object's constructor) is never given back: one number of millions.
void keep_thread_id(std::uint32_t id) {
  current_thread_id = id;
  know_kernel_thread_id(id, this_kernel_thread_id());
  if (number_key_made.load(std::memory_order_acquire) != 0) {
    // The key holds where the number is, which the thread keeps.
    (void)pthread_setspecific(number_key, &current_thread_id);
  }
}

bool thread_waits_elsewhere(std::uint32_t id) {
  if (id > kThreadsKnown) {
    return false;
  }
  const std::uint32_t kernel_id =
      kernel_thread_ids[id - 1].load(std::memory_order_acquire);
  return kernel_id != 0 && kernel_thread_waits_elsewhere(kernel_id);
}

namespace {
// fork runs this in its child before anything else there. It makes the
// child enter afresh even where the system takes MADV_WIPEONFORK and does
// not zero the page (qemu-user does not).
void renew_mark_in_child() {
  process_mark.load(std::memory_order_relaxed)
      ->store(0, std::memory_order_relaxed);
}

__attribute__((constructor)) void watch_forks() {
  (void)pthread_atfork(nullptr, nullptr, renew_mark_in_child);
}
} // namespace

} // namespace tav
