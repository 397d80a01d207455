// SPDX-License-Identifier: MIT
// The lock that keeps one call's output on a stream together, in a 32-bit
// word of the stream: take_lock() and release_lock(). On Linux it is a futex
// lock that knows its holder by a number the process gives each thread; on
// the portable path (TAV_PORTABLE) it sleeps on a POSIX semaphore, and on
// Windows with WaitOnAddress. Each lets a signal handler that interrupts its
// own thread's call go on without the lock; where the host has them, it
// holds cancellation off while a call writes and frees the stream in a
// child process.
#ifndef TAV_SRC_LOCK_LOCK_H
#define TAV_SRC_LOCK_LOCK_H

#if defined(_WIN32)
#include "lock/windows.h"
#elif defined(TAV_PORTABLE)
#include "lock/posix.h"
#else
#include "lock/linux.h"
#endif

#endif // TAV_SRC_LOCK_LOCK_H
