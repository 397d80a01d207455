// SPDX-License-Identifier: MIT
#include "messages/ring.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "thread_storage/thread_storage.h"

namespace tav::messages {
namespace {
// Texts that the library makes, one after another around a ring of the
// thread's own; a text that does not fit before the end goes to the start.
// Two promises set the ring's size:
// - A signal handler's lookup that lands during a report takes room that
//   the report's text does not use, so the report keeps its own. The text
//   after one of m bytes never touches it if the ring holds m + 2n - 1 for
//   a later text of n: three of the longest, less a byte.
// - In the untranslated locales, a text lasts through the thread's next
//   eight: nine of the longest untranslated text, "Unknown signal
//   -2147483648" and its NUL, and the end a wrap may leave unused.
constexpr std::size_t kLongestUntranslated = std::max(
    sizeof "Unknown error -2147483648", sizeof "Unknown signal -2147483648");
constexpr std::size_t kNextTextsKept = 8;
constexpr std::size_t kRingSize = std::max(
    3 * kLongestRingText - 1,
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

} // namespace

const char *keep_in_ring(const char *text) {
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

namespace {
// The number in decimal, ending at end: gives its first byte.
char *decimal(int number, char *end) {
  unsigned magnitude = number < 0 ? 0U - static_cast<unsigned>(number)
                                  : static_cast<unsigned>(number);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) {
    *--end = '-';
  }
  return end;
}

// The words before, the number, the words after, in at most
// kLongestRingText bytes with the NUL: the words are cut short so that the
// number stays whole.
const char *put_together(const char *before, std::size_t before_length,
                         int number, const char *after, Scratch &scratch) {
  char digits[16];
  char *const end = digits + sizeof digits;
  const char *first = decimal(number, end);
  const auto length = static_cast<std::size_t>(end - first);
  static_assert(kLongestRingText <= sizeof(Scratch));
  std::size_t room = kLongestRingText - length - 1;
  before_length = std::min(before_length, room);
  room -= before_length;
  const std::size_t after_length = ::strnlen(after, room);
  char *out = scratch;
  std::memcpy(out, before, before_length);
  out += before_length;
  std::memcpy(out, first, length);
  out += length;
  std::memcpy(out, after, after_length);
  out[after_length] = '\0';
  return &scratch[0];
}
} // namespace

const char *with_number(const char *words, int number, Scratch &scratch) {
  return put_together(words, ::strnlen(words, kLongestRingText), number, "",
                      scratch);
}

const char *number_in(const char *format, int number, Scratch &scratch) {
  const char *mark = std::strstr(format, "%d");
  if (mark == nullptr) {
    return with_number(format, number, scratch);
  }
  return put_together(format, static_cast<std::size_t>(mark - format), number,
                      mark + 2, scratch);
}

} // namespace tav::messages
