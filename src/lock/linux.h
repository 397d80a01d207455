// SPDX-License-Identifier: MIT
// The lock that keeps one call's output together, on Linux: its word holds
// the holder's number and the sleepers' mark (lock_word.h), and a sleeper
// sleeps on the word itself, a futex. Taking it is one compare-and-swap,
// and the kernel is asked only when another thread holds it. A child
// process first forgets its parent's holders (process_mark.h).
#ifndef TAV_SRC_LOCK_LINUX_H
#define TAV_SRC_LOCK_LINUX_H

#include "lock/lock_wait.h"
#include "lock/lock_word.h"
#include "lock/process_mark.h"

namespace tav {

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) {
  if (!process_entered()) {
    enter_process();
  }
  return take_word(word);
}

inline void release_lock(LockWord &word) { release_and_wake(word); }

} // namespace tav

#endif // TAV_SRC_LOCK_LINUX_H
