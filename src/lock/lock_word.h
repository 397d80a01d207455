// SPDX-License-Identifier: MIT
// What the stream's lock is made of on every path: a 32-bit word that holds
// the number of the thread that holds it (0 when free) and a mark for
// threads asleep waiting for it, and the numbers themselves.
//
// A thread's number is handed out by this process the first time the thread
// takes a lock, from a count that a child process inherits as it stood. So
// no two threads of one process ever share a number: not a thread made in a
// child and the thread that made the child, not threads of two pid
// namespaces, not a thread made after another has exited. Kernel thread ids
// are none of these things.
#ifndef TAV_SRC_LOCK_LOCK_WORD_H
#define TAV_SRC_LOCK_LOCK_WORD_H

#include <atomic>
#include <cstdint>

#include "thread_storage.h"

namespace tav {

using LockWord = std::atomic<std::uint32_t>;

// Set beside the holder's number while some thread sleeps on the lock.
constexpr std::uint32_t kLockWaiters = 0x80000000U;
// Set beside it by a sleeper that has been woken and overtaken: the
// release that finds it hands the lock over to the sleepers.
constexpr std::uint32_t kLockAsked = 0x40000000U;
// The holder's number, below both marks.
constexpr std::uint32_t kLockHolder = 0x3FFFFFFFU;
// What a release that hands the lock over leaves as its holder: taken next
// by a thread that has waited, never by one that has just come.
constexpr std::uint32_t kHandedOver = kLockHolder;

// A signal handler reads it (thread_storage.h).
inline thread_local std::uint32_t current_thread_id TAV_THREAD_STORAGE = 0;

std::uint32_t new_thread_id();

inline std::uint32_t this_thread_id() {
  std::uint32_t id = current_thread_id;
  if (id == 0) {
    // A signal handler that lands here takes a number of its own for the
    // thread, which then keeps the later of the two: either is unique.
    id = new_thread_id();
    current_thread_id = id;
  }
  return id;
}

} // namespace tav

#endif // TAV_SRC_LOCK_LOCK_WORD_H
