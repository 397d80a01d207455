// SPDX-License-Identifier: MIT
#include "stream_lock.h"

#include <tav/stdio.h>

#include <pthread.h>

#include "kernel.h"
#include "stream.h"

namespace tav {

void wait_for_lock(LockWord &word, std::uint32_t self) {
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

void wake_lock_waiter(LockWord &word) { (void)kernel::futex_wake_one(&word); }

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
