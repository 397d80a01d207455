// SPDX-License-Identifier: MIT
#include "lock/lock.h"

#include <cerrno>

#include "kernel/linux.h"
#include "lock/lock_wait.h"

namespace tav {

void wait_for_lock(LockWord &word, std::uint32_t self) {
  // futex_wait compares the word with what was seen and sleeps in one
  // step, so a release between the two is never missed.
  wait_in_turn(word, self, [&word](std::uint32_t expected) {
    return kernel::futex_wait(&word, expected, kLongestSleepNanoseconds) ==
           -ETIMEDOUT;
  });
}

void wake_lock_waiter(LockWord &word) { (void)kernel::futex_wake(&word, 1); }

} // namespace tav
