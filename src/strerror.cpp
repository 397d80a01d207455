// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "messages.h"

namespace {
// Texts that the library makes, one after another around a ring of the
// thread's own. A signal handler's lookup that lands during a report takes
// the room after the report's text, so the report keeps its own: each text
// lasts until the thread's later texts have gone once around. The longest
// untranslated one, "Unknown error -2147483648", fits nine times.
constexpr std::size_t kRingSize = 256;
// Initial-exec keeps the access a plain offset from the thread pointer, with
// no call into the dynamic loader and so none that may take memory.
thread_local char ring[kRingSize] __attribute__((tls_model("initial-exec")));
thread_local std::size_t ring_next __attribute__((tls_model("initial-exec")));

// A copy of the text, of at most kRingSize bytes with its NUL, in the ring.
const char *keep(const char *text) {
  const std::size_t size = std::strlen(text) + 1;
  std::size_t start = ring_next;
  if (size > kRingSize - start) {
    start = 0;
  }
  // The room is taken before it is written: a handler that lands from here
  // on writes after it. One that landed before wrote here, and was done
  // with its text by the time this call goes on.
  ring_next = start + size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(ring + start, text, size);
  return ring + start;
}

// The words, then the number in decimal: made here rather than by a general
// formatter, which a signal handler may not call.
const char *unknown_text(int number, tav::messages::Scratch &scratch) {
  char digits[16];
  char *first = digits + sizeof digits;
  unsigned magnitude = number < 0 ? 0U - static_cast<unsigned>(number)
                                  : static_cast<unsigned>(number);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) {
    *--first = '-';
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - first);

  // Words too long to leave room for the number are cut short, never
  // written past the scratch room.
  const char *words = tav::messages::unknown_words();
  const std::size_t room = sizeof scratch - length - 1;
  const std::size_t words_length = ::strnlen(words, room);
  std::memcpy(scratch, words, words_length);
  std::memcpy(scratch + words_length, first, length);
  scratch[words_length + length] = '\0';
  return &scratch[0];
}

// A text the host makes, or one for a number it does not know, kept in
// the ring. Apart from the lookup of a lasting text, which then costs no
// more than the host's lookup and a test.
__attribute__((noinline)) const char *ring_text(int number) {
  tav::messages::Scratch scratch;
  const char *text = tav::messages::made_text(number, scratch);
  if (text == nullptr) {
    text = unknown_text(number, scratch);
  } else if (text != scratch) {
    return text;
  }
  return keep(text);
}
} // namespace

const char *_TAV_strerror(int number) {
  const char *text = tav::messages::lasting_text(number);
  return text != nullptr ? text : ring_text(number);
}
