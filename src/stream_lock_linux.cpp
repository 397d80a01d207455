// SPDX-License-Identifier: MIT
#include "stream_lock.h"

#include <tav/stdio.h>

#include <climits>
#include <csignal>

#include <pthread.h>

#include "kernel_linux.h"
#include "process_mark.h"
#include "spin.h"
#include "stream.h"

namespace tav {

void wait_for_lock(LockWord &word, std::uint32_t self) {
  if (taken_by_looking(word, self)) {
    return;
  }
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    if (seen == 0) {
      // Taken with the mark still set: others may be asleep on it, and the
      // release that finds the mark wakes one of them.
      if (word.compare_exchange_weak(seen, self | kLockWaiters,
                                     std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    if ((seen & kLockWaiters) == 0 &&
        !word.compare_exchange_weak(seen, seen | kLockWaiters,
                                    std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
      continue;
    }
    // Returns at once if the word has changed since, and also on a wake or
    // a signal; the loop looks again in each case.
    (void)kernel::futex_wait(&word, seen | kLockWaiters);
    seen = word.load(std::memory_order_relaxed);
  }
}

void wake_lock_waiter(LockWord &word) { (void)kernel::futex_wake(&word, 1); }

namespace {
// Whether the thread of that id is not one of this process's: then it is
// one of the parent's, and what it held here it will never release.
bool holder_is_elsewhere(std::uint32_t holder) {
  const long process = kernel::call(SYS_getpid, 0, 0, 0);
  return kernel::call(SYS_tgkill, process, static_cast<long>(holder), 0) ==
         -ESRCH;
}

// Forgets the holder of a stream's lock left by a thread that is not in
// this process, and wakes whoever waits for it.
void forget_holder_elsewhere(LockWord &word, std::uint32_t self) {
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  const std::uint32_t holder = seen & ~kLockWaiters;
  if (holder == 0 || holder == self || !holder_is_elsewhere(holder)) {
    return;
  }
  while ((seen & ~kLockWaiters) == holder) {
    if (word.compare_exchange_weak(seen, 0, std::memory_order_relaxed,
                                   std::memory_order_relaxed)) {
      (void)kernel::futex_wake(&word, INT_MAX);
      return;
    }
  }
}
} // namespace

void enter_process() {
  ProcessMark *mark = mapped_process_mark();
  if (mark->load(std::memory_order_acquire) != 0) {
    return;
  }
  // A thread that made this process by forking kept its parent's id; it
  // asks again. Threads made since know theirs.
  current_thread_id = 0;
  forget_holder_elsewhere(_TAV_stderr_.lock, this_thread_id());
  mark->store(1, std::memory_order_release);
}

namespace {
// The child of a fork has one thread, its own: a stream held at the fork is
// held by a thread that does not exist here, and will never be released.
// The parent's holder goes on in the parent, so fork never waits for it.
void forget_holders_in_child() {
  current_thread_id = 0;
  _TAV_stderr_.lock.store(0, std::memory_order_relaxed);
}

__attribute__((constructor)) void watch_forks() {
  (void)pthread_atfork(nullptr, nullptr, forget_holders_in_child);
}
} // namespace

} // namespace tav
