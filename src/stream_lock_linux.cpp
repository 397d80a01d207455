// SPDX-License-Identifier: MIT
#include "stream_lock.h"

#include "kernel_linux.h"
#include "spin.h"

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

} // namespace tav
