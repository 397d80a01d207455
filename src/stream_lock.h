// SPDX-License-Identifier: MIT
// The lock that keeps one call's output on a stream together, in a 32-bit
// word of the stream: take_lock() and release_lock(). On Linux it is a futex
// lock that knows its holder by a number the process gives each thread; on
// the portable path (TAV_PORTABLE) it sleeps on a POSIX semaphore. Both let a
// signal handler that interrupts its own thread's call go on without the lock,
// hold cancellation off while a call writes, and free the stream in a child
// process.
#ifndef TAV_SRC_STREAM_LOCK_H
#define TAV_SRC_STREAM_LOCK_H

#if defined(TAV_PORTABLE)
#include "stream_lock_posix.h"
#else
#include "stream_lock_linux.h"
#endif

#endif // TAV_SRC_STREAM_LOCK_H
