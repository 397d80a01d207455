// SPDX-License-Identifier: MIT
// Taking the stream's lock, waiting for it and letting it go, on every
// host: only the way a thread sleeps and is woken differs (a futex on
// Linux, a semaphore on the portable path, WaitOnAddress on Windows), and
// each host's lock supplies wait_for_lock() and wake_lock_waiter().
//
// A waiter first looks at the word for a while (spin.h), then marks it and
// sleeps. A release that finds the mark wakes one sleeper. Any thread may
// take the lock the moment it is free, so a woken sleeper can be overtaken
// again and again by threads that come back at once; one that has been
// woken and overtaken asks, and the release that finds the asking hands
// the lock over: it leaves kHandedOver as the holder, which only a thread
// past its looking takes. So a thread that has slept on the lock waits for
// at most about one more holder before it gets it.
#ifndef TAV_SRC_LOCK_LOCK_WAIT_H
#define TAV_SRC_LOCK_LOCK_WAIT_H

#include <atomic>
#include <cstdint>

#include "lock/lock_word.h"
#include "lock/spin.h"

namespace tav {

// The longest a waiter sleeps before it looks at the word again, just
// under a second. A release wakes one sleeper, and a sleeper that leaves
// its call before it runs again (a signal handler that jumps out of it, a
// cancellation) takes that wake with it: the next sleeper then finds the
// lock free at most this much later, rather than never. Sleeps much
// shorter than this let threads that share one processor starve: a
// tenth of a second left a third of 128 such threads with at most one
// report in a second.
constexpr long kLongestSleepNanoseconds = 1000000000 - 1;

// Each host's: where this is a child process that has not yet made the
// streams its own, makes them so (process_mark.h); nothing where there is
// no fork. A waiter asks again each time it wakes, since a signal handler
// may have made the child while the thread waited.
void enter_process_if_new();

// `sleep(expected)` returns once the word may no longer hold `expected`:
// on a wake, at once where the word has changed since, on a signal, after
// kLongestSleepNanoseconds, or for no reason at all. It gives true where
// its time ran out.
template <typename Sleep>
void wait_in_turn(LockWord &word, std::uint32_t self, Sleep sleep) {
  if (taken_by_looking(word, self)) {
    return;
  }
  bool woken = false;
  enter_process_if_new();
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint32_t holder = seen & kLockHolder;
    if (holder == 0 || holder == kHandedOver) {
      // Taken with the mark still set: others may be asleep on it, and the
      // release that finds the mark wakes one of them.
      if (word.compare_exchange_weak(seen, self | kLockWaiters,
                                     std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    const std::uint32_t marked =
        seen | kLockWaiters | (woken ? kLockAsked : 0U);
    if (marked != seen &&
        !word.compare_exchange_weak(seen, marked, std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
      continue;
    }
    // A sleep whose time ran out was no wake: the waiter asks for the lock
    // to be handed over only once a release has woken it and it has been
    // overtaken all the same.
    if (!sleep(marked)) {
      woken = true;
    }
    enter_process_if_new();
    seen = word.load(std::memory_order_relaxed);
  }
}

// Each host's way of sleeping until the holder lets go (by wait_in_turn),
// and of waking one sleeper.
void wait_for_lock(LockWord &word, std::uint32_t self);
void wake_lock_waiter(LockWord &word);

// Lets the lock go; gives whether a sleeper must be woken.
inline bool release_word(LockWord &word) {
  const std::uint32_t was = word.exchange(0, std::memory_order_release);
  if ((was & kLockWaiters) == 0) {
    return false;
  }
  if ((was & kLockAsked) != 0) {
    // Handed over, unless a thread has taken it since the exchange: that
    // thread then holds it with the sleepers' mark gone, and the sleeper
    // woken below finds it held and marks it again.
    std::uint32_t free = 0;
    (void)word.compare_exchange_strong(free, kHandedOver | kLockWaiters,
                                       std::memory_order_release,
                                       std::memory_order_relaxed);
  }
  return true;
}

// Takes the lock for the calling thread, with one compare-and-swap where it
// is free. A thread that finds its own number there is a signal handler
// interrupting one of that thread's own calls: it goes on without taking
// the lock, and its output stands between two pieces of the interrupted
// call's. Returns whether this call took the lock and so must release it.
inline bool take_word(LockWord &word) {
  const std::uint32_t self = this_thread_id();
  std::uint32_t seen = 0;
  if (word.compare_exchange_strong(seen, self, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
    return true;
  }
  if ((seen & kLockHolder) == self) {
    return false;
  }
  wait_for_lock(word, self);
  return true;
}

// Lets the lock go and wakes a sleeper where one is marked.
inline void release_and_wake(LockWord &word) {
  if (release_word(word)) {
    wake_lock_waiter(word);
  }
}

} // namespace tav

#endif // TAV_SRC_LOCK_LOCK_WAIT_H
