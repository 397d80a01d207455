// SPDX-License-Identifier: MIT
// The streams opened on descriptors: a list that only grows, each stream
// in it open or given back. An open takes a stream given back before it
// makes another, so the list is as long as the most streams a program has
// had open at once.
#include "streams/streams.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "streams/stream.h"

namespace tav {

namespace {
std::atomic<_TAV_FILE *> opened{nullptr};
} // namespace

_TAV_FILE *first_opened_stream() {
  return opened.load(std::memory_order_acquire);
}

_TAV_FILE *take_stream(int descriptor) {
  _TAV_FILE *stream = first_opened_stream();
  for (; stream != nullptr; stream = stream->next_opened) {
    std::uint32_t closed = generation_of(*stream);
    if ((closed & 1U) == 0 &&
        stream->generation.compare_exchange_strong(closed, closed + 1,
                                                   std::memory_order_acquire)) {
      break;
    }
  }
  if (stream == nullptr) {
    void *memory = std::malloc(sizeof(_TAV_FILE));
    if (memory == nullptr) {
      return nullptr;
    }
    stream = new (memory)
        _TAV_FILE{-1, {{0}, {0}}, {0}, {0}, nullptr, {kFirstGeneration}, {}};
    _TAV_FILE *first = opened.load(std::memory_order_relaxed);
    do {
      stream->next_opened = first;
    } while (!opened.compare_exchange_weak(
        first, stream, std::memory_order_release, std::memory_order_relaxed));
  }
  stream->stuck_word.store(0, std::memory_order_relaxed);
  stream->descriptor = descriptor;
  return stream;
}

void give_back_stream(_TAV_FILE *stream) {
  // A call that takes the lock after this one's release writes to no
  // descriptor: the number may be another file's by then.
  stream->descriptor = -1;
  stream->generation.fetch_add(1, std::memory_order_release);
}

} // namespace tav
