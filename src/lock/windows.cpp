// SPDX-License-Identifier: MIT
// The lock's leaves on Windows: a waiter sleeps on the word with
// WaitOnAddress. A C runtime signal handler runs on the thread that raised
// the signal, which may be in the middle of a call: it finds its own
// thread's number and goes on.
#include "lock/lock.h"

#include <windows.h>

#include <cstdint>

namespace tav {

// WaitOnAddress compares the word with what was seen and sleeps in one
// step, so a release between the two is never missed.
bool sleep_on_word(LockWord &word, std::uint32_t expected) {
  return WaitOnAddress(&word, &expected, sizeof expected,
                       kLongestSleepNanoseconds / 1000000) == FALSE &&
         GetLastError() == ERROR_TIMEOUT;
}

void wake_one_waiter(LockWord &word) { WakeByAddressSingle(&word); }

namespace {
// A thread's number, kept where the thread's end finds it.
DWORD number_slot = FLS_OUT_OF_INDEXES;

void NTAPI give_back_number(void *number) {
  if (number != nullptr) {
    give_back_thread_id(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(number)));
  }
}

__attribute__((constructor)) void make_number_slot() {
  number_slot = FlsAlloc(give_back_number);
}

__attribute__((destructor)) void free_number_slot() {
  if (number_slot != FLS_OUT_OF_INDEXES) {
    (void)FlsFree(number_slot);
  }
}
} // namespace

void give_back_at_thread_end(std::uint32_t id) {
  if (number_slot != FLS_OUT_OF_INDEXES) {
    // The slot holds the number itself, not a pointer to anything: the
    // thread's own variables may be gone when the callback runs.
    (void)FlsSetValue(
        number_slot,
        reinterpret_cast<void *>( // NOLINT(performance-no-int-to-ptr)
            static_cast<std::uintptr_t>(id)));
  }
}

// There is no fork: a process's streams are its own from the start.
void enter_process_if_new() {}

} // namespace tav
