// SPDX-License-Identifier: MIT
// The stream's lock on the portable path, built on POSIX threads. Its word
// holds a number of the holder's own (0 when free), handed to each thread
// the first time it takes a lock, and a mark for threads asleep waiting for
// it. Taking it free is one compare-and-swap; a thread that finds it held
// sleeps on a condition variable, with its signals blocked so that no
// handler of its own meets the mutex held. A thread that finds its own
// number there is a signal handler interrupting one of that thread's own
// calls: it goes on without taking the lock. Cancellation is held off while
// the lock is held, since the C library's write(2) is a cancellation point.
#ifndef TAV_SRC_STREAM_LOCK_POSIX_H
#define TAV_SRC_STREAM_LOCK_POSIX_H

#include <atomic>
#include <cstdint>

#include "process_mark.h"

#include <pthread.h>

namespace tav {

using LockWord = std::atomic<std::uint32_t>;

// Set beside the holder's number while some thread sleeps on the lock.
// Numbers stay below it.
constexpr std::uint32_t kLockWaiters = 0x80000000U;

// Initial-exec keeps the access a plain offset from the thread pointer, with
// no call into the dynamic loader.
inline thread_local std::uint32_t current_thread_id
    __attribute__((tls_model("initial-exec"))) = 0;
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

// The cancellation state of the thread before it took the lock, put back
// when it lets go.
inline thread_local int cancel_state_before_lock
    __attribute__((tls_model("initial-exec"))) = PTHREAD_CANCEL_ENABLE;

void wait_for_lock(LockWord &word, std::uint32_t self);
void wake_lock_waiter(LockWord &word);

// Called while the process mark is not yet set: see process_mark.h.
void enter_process();

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) {
  if (process_mark.load(std::memory_order_acquire)
          ->load(std::memory_order_acquire) != 1) {
    enter_process();
  }
  const std::uint32_t self = this_thread_id();
  if ((word.load(std::memory_order_relaxed) & ~kLockWaiters) == self) {
    return false;
  }
  int before = PTHREAD_CANCEL_ENABLE;
  (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  std::uint32_t seen = 0;
  if (!word.compare_exchange_strong(seen, self, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
    wait_for_lock(word, self);
  }
  cancel_state_before_lock = before;
  return true;
}

inline void release_lock(LockWord &word) {
  // Read before the lock goes: a signal handler's call may take it at once.
  const int before = cancel_state_before_lock;
  if ((word.exchange(0, std::memory_order_release) & kLockWaiters) != 0) {
    wake_lock_waiter(word);
  }
  (void)pthread_setcancelstate(before, nullptr);
}

} // namespace tav

#endif // TAV_SRC_STREAM_LOCK_POSIX_H
