// SPDX-License-Identifier: MIT
// The lock's leaves on Linux: a waiter sleeps on the word itself, a futex.
#include "lock/lock.h"

#include <cerrno>

#include "kernel/linux.h"

namespace tav {

// futex_wait compares the word with what was seen and sleeps in one step,
// so a release between the two is never missed.
bool sleep_on_word(LockWord &word, std::uint32_t expected) {
  return kernel::futex_wait(&word, expected, kLongestSleepNanoseconds) ==
         -ETIMEDOUT;
}

void wake_one_waiter(LockWord &word) { (void)kernel::futex_wake(&word, 1); }

} // namespace tav
