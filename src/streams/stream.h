// SPDX-License-Identifier: MIT
// The layout of a stream, private to the library. Its size is part of the
// interface all the same: a program that uses _TAV_stderr_ may hold a copy
// of the object made when it was linked, of the size the library had then.
// So the size stays fixed, with room reserved for what a stream will need.
#ifndef TAV_SRC_STREAMS_STREAM_H
#define TAV_SRC_STREAMS_STREAM_H

#include <tav/stdio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lock/lock.h"

constexpr std::size_t kStreamSize = 128;

struct alignas(8) _TAV_FILE {
  int descriptor;
  // Held for the whole of one call's output, so that output that takes
  // several write calls is never split by another thread's.
  tav::StreamLock lock;
  // Where a process made without the fork handlers cannot tell whether a
  // holder is its parent's (lock/process.cpp): the word it last saw, and since
  // when (milliseconds of the monotonic clock).
  std::atomic<std::uint32_t> stuck_word;
  std::atomic<std::uint32_t> stuck_since;
  // The streams opened on descriptors (_TAV_fdopen): the next in a list
  // that only grows.
  _TAV_FILE *next_opened;
  // Odd while the stream is open, even once it is closed and given back for
  // the next open to take, one more at each: a call holds the stream only
  // in the generation it found as it came to take it (open_as). The
  // standard-error stream is always open, in its first generation.
  // A word rather than a byte: a compare-and-swap of a byte needs
  // libatomic on some processors (riscv64).
  std::atomic<std::uint32_t> generation;
  unsigned char
      reserved[kStreamSize - 20 - sizeof(tav::StreamLock) - sizeof(void *)];
};

static_assert(sizeof(_TAV_FILE) == kStreamSize,
              "the size of a stream is fixed: programs hold copies of it");
static_assert(tav::LockWord::is_always_lock_free,
              "the stream's lock word is a plain futex word");
static_assert(offsetof(_TAV_FILE, lock) == 8,
              "the lock stands after the descriptor, at its alignment");
static_assert(offsetof(_TAV_FILE, reserved) ==
                  20 + sizeof(tav::StreamLock) + sizeof(void *),
              "the fields stand packed, with the rest reserved");

namespace tav {
// The generation of a stream that is open, as a call that comes to take it
// finds it.
constexpr std::uint32_t kFirstGeneration = 1;
inline std::uint32_t generation_of(const _TAV_FILE &stream) {
  return stream.generation.load(std::memory_order_relaxed);
}
// Whether the stream, now held by the calling thread, is still open in the
// generation found before the take: not closed while the call waited for
// it, nor closed and opened again for another descriptor.
inline bool open_as(const _TAV_FILE &stream, std::uint32_t generation) {
  return (generation & 1U) != 0 && generation_of(stream) == generation;
}

// The streams opened on descriptors, newest first, or null. None is ever
// freed, so that a child process may walk the list whatever a parent's
// thread was doing to it.
_TAV_FILE *first_opened_stream();

// Calls `act` on _TAV_stderr_ and each stream opened on a descriptor.
template <class Act> void for_each_stream(Act act) {
  act(_TAV_stderr_);
  for (_TAV_FILE *stream = first_opened_stream(); stream != nullptr;
       stream = stream->next_opened) {
    act(*stream);
  }
}
} // namespace tav

#endif // TAV_SRC_STREAMS_STREAM_H
