// SPDX-License-Identifier: MIT
// The layout of a stream, private to the library. Its size is part of the
// interface all the same: a program that uses _TAV_stderr_ may hold a copy
// of the object made when it was linked, of the size the library had then.
// So the size stays fixed, with room reserved for what a stream will need.
#ifndef TAV_SRC_STREAM_H
#define TAV_SRC_STREAM_H

#include <cstddef>

#include "lock/lock.h"

constexpr std::size_t kStreamSize = 128;

struct alignas(8) _TAV_FILE {
  int descriptor;
  // Held for the whole of one call's output, so that output that takes
  // several write calls is never split by another thread's.
  tav::StreamLock lock;
  unsigned char reserved[kStreamSize - 8 - sizeof(tav::StreamLock)];
};

static_assert(sizeof(_TAV_FILE) == kStreamSize,
              "the size of a stream is fixed: programs hold copies of it");
static_assert(tav::LockWord::is_always_lock_free,
              "the stream's lock word is a plain futex word");
static_assert(offsetof(_TAV_FILE, lock) == 8,
              "the lock stands after the descriptor, at its alignment");

#endif // TAV_SRC_STREAM_H
