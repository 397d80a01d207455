// SPDX-License-Identifier: MIT
// Message texts from strerror_r, for C libraries without glibc's table. The
// host's strerror_r speaks the calling thread's language itself.
#include "messages/messages.h"
#include "messages/numbered_unknowns.h"

#include <cstring>

namespace tav::messages {
namespace {
// strerror_r has two forms. The POSIX one returns 0 and fills the buffer,
// or an error number (older C libraries: -1 with errno) for a number it
// does not know; the buffer may then hold the host's text for it all the
// same. Overloading on its result takes whichever form the C library has.
[[maybe_unused]] const char *text_of(int result, const char *buffer) {
  if (result == 0) {
    return buffer;
  }
  const bool has_text =
      buffer[0] != '\0' && std::memchr(buffer, '\0', kScratchSize) != nullptr;
  return has_text ? buffer : nullptr;
}
// The GNU one returns the text, in the buffer or in static storage.
[[maybe_unused]] const char *text_of(const char *result,
                                     const char * /*buffer*/) {
  return result;
}

#if defined(TAV_POSIX_STRERROR_R)
// A test build on glibc, whose strerror_r in C++ is the GNU form: its POSIX
// form, under the name glibc gives it.
extern "C" int __xpg_strerror_r(int number, char *buffer, std::size_t size);
#define strerror_r __xpg_strerror_r
#endif

} // namespace

const char *made_text(int number, Scratch &scratch) {
  // strerror_r writes into the room, whichever form it has.
  // cppcheck-suppress constParameter
  return numbered_text(number, scratch, [](int any, Scratch &room) {
    return text_of(strerror_r(any, room, sizeof room), room);
  });
}

// A host that gives no text of its own for a number, or one text for all
// such numbers, has no words of its own for them either.
const char *unknown_words() { return kUnknownWords; }

} // namespace tav::messages
