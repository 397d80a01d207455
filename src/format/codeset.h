// SPDX-License-Identifier: MIT
// The codeset of the thread's LC_CTYPE locale, as far as the conversion of
// wide characters (wide_characters.h) tells them apart: the host says
// which one it is in (host.h).
#ifndef TAV_SRC_FORMAT_CODESET_H
#define TAV_SRC_FORMAT_CODESET_H

namespace tav::format {
enum class Codeset : char {
  kAscii, // the C and POSIX locales: one byte a character
  kUtf8,
  kOther // converted by the C library's wcrtomb
};
} // namespace tav::format

#endif // TAV_SRC_FORMAT_CODESET_H
