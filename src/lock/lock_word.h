// SPDX-License-Identifier: MIT
// What the stream's lock is made of on every path: a 32-bit word that holds
// the number of the thread that holds it (0 when free) and a mark for
// threads asleep waiting for it, and the numbers themselves.
//
// A thread's number is handed out by this process the first time the thread
// takes a lock, and given back when the thread ends, from a map of numbers
// in use that a child process inherits as it stood. So no two live threads
// of one process ever share a number: not a thread made in a child and the
// thread that made the child, not threads of two pid namespaces, however
// many threads the process starts over its life. Kernel thread ids are none
// of these things.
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

// How many numbers there are: more than the threads Linux runs at once
// (its most process ids). A test build makes it small.
#ifndef TAV_THREAD_NUMBERS
#define TAV_THREAD_NUMBERS (1U << 22)
#endif
constexpr std::uint32_t kThreadNumbers = TAV_THREAD_NUMBERS;
static_assert(kThreadNumbers % 64 == 0 && kThreadNumbers < kHandedOver,
              "thread numbers fill whole words of the map, below the marks");

// A signal handler reads it (thread_storage.h).
inline thread_local std::uint32_t current_thread_id TAV_THREAD_STORAGE = 0;

// A number no live thread of the process has, from 1 up.
std::uint32_t new_thread_id();
void give_back_thread_id(std::uint32_t id);
// Each host's: gives the calling thread's number back when it ends.
void give_back_at_thread_end(std::uint32_t id);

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
