// SPDX-License-Identifier: MIT
// The stream's lock on the portable path, built on POSIX threads: its word
// holds the holder's number and the sleepers' mark (lock_word.h). Taking it
// free is one compare-and-swap; a thread that finds it held sleeps on a
// semaphore, which the release that finds the mark posts. Cancellation is
// held off while the lock is held, since the C library's write(2) is a
// cancellation point. A waiter holds nothing and changes nothing of its
// thread's, so that a handler may jump out of it, and it sleeps with the
// signals its thread takes.
#ifndef TAV_SRC_LOCK_POSIX_H
#define TAV_SRC_LOCK_POSIX_H

#include <atomic>
#include <cstdint>

#include <pthread.h>

#include "lock/lock_wait.h"
#include "lock/lock_word.h"
#include "lock/process_mark.h"
#include "thread_storage.h"

namespace tav {

// The cancellation state of the thread before it took the lock, put back
// when it lets go.
inline thread_local int cancel_state_before_lock TAV_THREAD_STORAGE =
    PTHREAD_CANCEL_ENABLE;

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) {
  if (!process_entered()) {
    enter_process();
  }
  if (!take_word(word)) {
    return false;
  }
  // From here to the release there is no cancellation point but the
  // writes, and the cancellation is held off for them.
  int before = PTHREAD_CANCEL_ENABLE;
  (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  cancel_state_before_lock = before;
  return true;
}

inline void release_lock(LockWord &word) {
  // Read before the lock goes: a signal handler's call may take it at once.
  const int before = cancel_state_before_lock;
  release_and_wake(word);
  (void)pthread_setcancelstate(before, nullptr);
}

} // namespace tav

#endif // TAV_SRC_LOCK_POSIX_H
