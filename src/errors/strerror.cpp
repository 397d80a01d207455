// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "likely.h"
#include "messages/messages.h"
#include "thread_storage/thread_storage.h"

namespace {
// Texts that the library makes, one after another around a ring of the
// thread's own; a text that does not fit before the end goes to the start.
// Two promises set the ring's size:
// - A signal handler's lookup that lands during a report takes room that
//   the report's text does not use, so the report keeps its own. The text
//   after one of m bytes never touches it if the ring holds m + 2n - 1 for
//   a later text of n: three of the longest, less a byte.
// - In the untranslated locales, a text lasts through the thread's next
//   eight: nine of the longest untranslated text, "Unknown error
//   -2147483648" and its NUL, and the end a wrap may leave unused.
constexpr std::size_t kLongestUntranslated = sizeof "Unknown error -2147483648";
constexpr std::size_t kNextTextsKept = 8;
constexpr std::size_t kRingSize = std::max(
    3 * tav::messages::kLongestRingText - 1,
    (kNextTextsKept + 1) * kLongestUntranslated + (kLongestUntranslated - 1));
static_assert(kRingSize <= UINT16_MAX, "the next place fits 16 bits");
// The thread's own; a signal handler's lookup reaches it (thread_storage.h).
struct Ring {
  char texts[kRingSize];
  std::uint16_t next;
  // Where the newest text starts; kNoNewest while one is being put in.
  std::uint16_t newest;
};
constexpr std::uint16_t kNoNewest = UINT16_MAX;
static_assert(kRingSize < kNoNewest, "no text starts at kNoNewest");

// The newest text, where it is the same as this one: then given back as
// it stands. A signal handler that looks up one text again and again
// while its thread holds an older one, as a handler that reports during
// its thread's report does, then leaves the older one be.
const char *same_as_newest(const Ring &ring, const char *text,
                           std::size_t size) {
  const std::uint16_t newest = ring.newest;
  const std::uint16_t next = ring.next;
  if (newest == kNoNewest || next < newest ||
      static_cast<std::size_t>(next - newest) != size ||
      std::memcmp(ring.texts + newest, text, size) != 0) {
    return nullptr;
  }
  // A handler that landed between the reads or during the comparison has
  // put in a newer text: this one is then no longer the newest.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return ring.newest == newest && ring.next == next ? ring.texts + newest
                                                    : nullptr;
}

// A copy of the text, of at most kLongestRingText bytes with its NUL, in
// the ring.
const char *keep(const char *text) {
  Ring &ring = tav::thread_variable<Ring, struct RingOfTexts>();
  const std::size_t size = std::strlen(text) + 1;
  if (const char *kept = same_as_newest(ring, text, size)) {
    return kept;
  }
  std::size_t start = ring.next;
  if (size > kRingSize - start) {
    start = 0;
  }
  // The room is taken before it is written: a handler that lands from here
  // on writes after it. One that landed before wrote here, and was done
  // with its text by the time this call goes on. Until the text is whole,
  // no handler takes it for the newest.
  ring.newest = kNoNewest;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ring.next = static_cast<std::uint16_t>(start + size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(ring.texts + start, text, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ring.newest = static_cast<std::uint16_t>(start);
  return ring.texts + start;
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

  // Words too long to leave room for the number are cut short: the text
  // fits the ring's longest, and so the scratch room.
  static_assert(tav::messages::kLongestRingText <= sizeof scratch);
  const char *words = tav::messages::unknown_words();
  const std::size_t room = tav::messages::kLongestRingText - length - 1;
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
  return TAV_LIKELY(text != nullptr) ? text : ring_text(number);
}
