// SPDX-License-Identifier: MIT
// The lock's leaves on Windows: a waiter sleeps on the word with
// WaitOnAddress. A C runtime signal handler runs on the thread that raised
// the signal, which may be in the middle of a call: it finds its own
// thread's number and goes on.
#include "lock/lock.h"

#include <windows.h>

#include <atomic>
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

// Windows has no vfork, and a holder's thread that still lives is waited
// for; a handler runs inside its thread's call, which it finds holding.
bool thread_left_call(std::uint32_t /*id*/, std::uintptr_t /*frame*/) {
  return false;
}
bool left_own_call(std::uintptr_t /*frame*/, std::uintptr_t /*here*/) {
  return false;
}

namespace {
// A thread's number, kept where the thread's end finds it. Made at the first
// use, which may come from another object's constructor before the
// library's own have run.
std::atomic<DWORD> number_slot{FLS_OUT_OF_INDEXES};

void NTAPI give_back_number(void *number) {
  if (number != nullptr) {
    give_back_thread_id(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(number)));
  }
}

DWORD slot() {
  DWORD made = number_slot.load(std::memory_order_acquire);
  if (made == FLS_OUT_OF_INDEXES) {
    made = FlsAlloc(give_back_number);
    DWORD first = FLS_OUT_OF_INDEXES;
    if (!number_slot.compare_exchange_strong(first, made,
                                             std::memory_order_acq_rel)) {
      (void)FlsFree(made); // another thread made it first
      made = first;
    }
  }
  return made;
}

// Unloaded, the library leaves no callback behind for the threads that
// live on.
__attribute__((destructor)) void free_number_slot() {
  const DWORD made = number_slot.exchange(FLS_OUT_OF_INDEXES);
  if (made != FLS_OUT_OF_INDEXES) {
    (void)FlsFree(made);
  }
}
} // namespace

// The slot holds the number itself, not a pointer to anything, so that
// nothing need be made or freed for it.
std::uint32_t kept_thread_id() {
  return static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(FlsGetValue(slot())));
}

void keep_thread_id(std::uint32_t id) {
  (void)FlsSetValue(
      slot(), reinterpret_cast<void *>( // NOLINT(performance-no-int-to-ptr)
                  static_cast<std::uintptr_t>(id)));
}

// There is no fork: a process's streams are its own from the start.
void enter_process_if_new() {}

} // namespace tav
