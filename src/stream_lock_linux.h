// SPDX-License-Identifier: MIT
// The lock that keeps one call's output together, on Linux: its word holds
// the holder's number and the sleepers' mark (lock_word.h). Taking it is
// one compare-and-swap, and the kernel is asked only when another thread
// holds it. A thread that finds its own number there is a signal handler
// interrupting one of that thread's own calls: it goes on without taking
// the lock, and its output stands between two pieces of the interrupted
// call's.
#ifndef TAV_SRC_STREAM_LOCK_LINUX_H
#define TAV_SRC_STREAM_LOCK_LINUX_H

#include <atomic>
#include <cstdint>

#include "lock_wait.h"
#include "lock_word.h"
#include "process_mark.h"

namespace tav {

void wait_for_lock(LockWord &word, std::uint32_t self);
void wake_lock_waiter(LockWord &word);

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) {
  if (!process_entered()) {
    enter_process();
  }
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

inline void release_lock(LockWord &word) {
  if (release_word(word)) {
    wake_lock_waiter(word);
  }
}

} // namespace tav

#endif // TAV_SRC_STREAM_LOCK_LINUX_H
