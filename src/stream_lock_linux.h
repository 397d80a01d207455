// SPDX-License-Identifier: MIT
// The lock that keeps one call's output on a stream together. Its word holds
// the id of the thread that holds it (0 when free), and a mark for threads
// asleep waiting for it. Taking it is one compare-and-swap, and the kernel
// is asked only when another thread holds it. A thread that finds its own id
// there is a signal handler interrupting one of that thread's own calls: it
// goes on without taking the lock, and its output stands between two pieces
// of the interrupted call's.
#ifndef TAV_SRC_STREAM_LOCK_LINUX_H
#define TAV_SRC_STREAM_LOCK_LINUX_H

#include <atomic>
#include <cstdint>

#include "process_mark.h"

#include "kernel_linux.h"

namespace tav {

using LockWord = std::atomic<std::uint32_t>;

// Set beside the holder's id while some thread sleeps on the lock. Thread
// ids stay below it.
constexpr std::uint32_t kLockWaiters = 0x80000000U;

// The calling thread's id, fetched from the kernel once per thread; a forked
// child forgets its parent's. Initial-exec keeps the access a plain offset
// from the thread pointer.
inline thread_local std::uint32_t current_thread_id
    __attribute__((tls_model("initial-exec"))) = 0;

void wait_for_lock(LockWord &word, std::uint32_t self);
void wake_lock_waiter(LockWord &word);

// Called while the process mark is not yet set: see process_mark.h.
void enter_process();

inline std::uint32_t this_thread_id() {
  std::uint32_t id = current_thread_id;
  if (id == 0) {
    // A signal handler that lands here stores the same value.
    id = kernel::thread_id();
    current_thread_id = id;
  }
  return id;
}

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) {
  if (process_mark.load(std::memory_order_acquire)
          ->load(std::memory_order_acquire) == 0) {
    enter_process();
  }
  const std::uint32_t self = this_thread_id();
  std::uint32_t seen = 0;
  if (word.compare_exchange_strong(seen, self, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
    return true;
  }
  if ((seen & ~kLockWaiters) == self) {
    return false;
  }
  wait_for_lock(word, self);
  return true;
}

inline void release_lock(LockWord &word) {
  if ((word.exchange(0, std::memory_order_release) & kLockWaiters) != 0) {
    wake_lock_waiter(word);
  }
}

} // namespace tav

#endif // TAV_SRC_STREAM_LOCK_LINUX_H
