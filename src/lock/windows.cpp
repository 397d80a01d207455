// SPDX-License-Identifier: MIT
#include "lock/lock.h"

#include <windows.h>

#include "lock/lock_wait.h"

namespace tav {

void wait_for_lock(LockWord &word, std::uint32_t self) {
  // WaitOnAddress compares the word with what was seen and sleeps in one
  // step, so a release between the two is never missed. It may return for
  // no reason; the caller looks again.
  wait_in_turn(word, self, [&word](std::uint32_t expected) {
    (void)WaitOnAddress(&word, &expected, sizeof expected, INFINITE);
  });
}

void wake_lock_waiter(LockWord &word) { WakeByAddressSingle(&word); }

} // namespace tav
