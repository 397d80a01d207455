// SPDX-License-Identifier: MIT
// The lock that keeps one call's output together, on Windows: its word
// holds the holder's number and the sleepers' mark (lock_word.h), and a
// sleeper sleeps on the word itself with WaitOnAddress. A C runtime signal
// handler runs on the thread that raised the signal, which may be in the
// middle of a call: it finds its own thread's number and goes on. There is
// no fork, so no child to free the stream in, and no cancellation to hold
// off.
#ifndef TAV_SRC_LOCK_WINDOWS_H
#define TAV_SRC_LOCK_WINDOWS_H

#include "lock/lock_wait.h"
#include "lock/lock_word.h"

namespace tav {

// Returns whether this call took the lock and so must release it: false
// when the calling thread already held it.
inline bool take_lock(LockWord &word) { return take_word(word); }

inline void release_lock(LockWord &word) { release_and_wake(word); }

} // namespace tav

#endif // TAV_SRC_LOCK_WINDOWS_H
