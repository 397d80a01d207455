// SPDX-License-Identifier: MIT
// Message texts from strerror_r, for C libraries without glibc's table. The
// host's strerror_r speaks the calling thread's language itself.
#include "messages.h"

#include <cerrno>
#include <climits>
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

// Some C libraries (musl among them) give one text for every number they
// do not know, with no number in it: the number, the one thing the report
// still has to tell, would be lost. Such a text is the same as the text
// for another number no C library knows; a text with the number in it, or
// a number's own text, is not.
bool is_text_for_any_unknown(int number, const char *text) {
  const int other = number == INT_MAX ? INT_MAX - 1 : INT_MAX;
  Scratch scratch;
  scratch[0] = '\0';
  const char *other_text =
      text_of(strerror_r(other, scratch, sizeof scratch), scratch);
  return other_text != nullptr && std::strcmp(other_text, text) == 0;
}
} // namespace

// Whether strerror_r's text lasts is known only once it is made.
const char *lasting_text(int /*number*/) { return nullptr; }

const char *made_text(int number, Scratch &scratch) {
  const int saved = errno;
  scratch[0] = '\0';
  const char *text =
      text_of(strerror_r(number, scratch, sizeof scratch), scratch);
  // 0 is a number every C library knows, whatever its text says.
  if (text != nullptr && number != 0 && is_text_for_any_unknown(number, text)) {
    text = nullptr;
  }
  errno = saved;
  return text;
}

// A host that gives no text of its own for a number, or one text for all
// such numbers, has no words of its own for them either.
const char *unknown_words() { return kUnknownWords; }

} // namespace tav::messages
