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
    return WaitOnAddress(&word, &expected, sizeof expected,
                         kLongestSleepNanoseconds / 1000000) == FALSE &&
           GetLastError() == ERROR_TIMEOUT;
  });
}

void wake_lock_waiter(LockWord &word) { WakeByAddressSingle(&word); }

// There is no fork: a process's streams are its own from the start.
void enter_process_if_new() {}

} // namespace tav
