// SPDX-License-Identifier: MIT
// The quick part of the lookup from glibc, inlined into the library's own:
// in C and C.<codeset>, a number already asked for costs the locale's name
// and a table entry. The rest is in messages/glibc.cpp.
#ifndef TAV_SRC_MESSAGES_GLIBC_H
#define TAV_SRC_MESSAGES_GLIBC_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include <langinfo.h>
#include <locale.h>

#include "likely.h"

namespace tav::messages {
namespace glibc {
// The name of the calling thread's LC_MESSAGES locale: its own (uselocale)
// or the global one.
inline const char *messages_locale() {
  return nl_langinfo(_NL_LOCALE_NAME(LC_MESSAGES));
}

// C and C.<codeset>, such as C.UTF-8. A name is never empty, so its first
// two bytes can be read as one: "C" itself is found with one comparison.
inline bool c_locale(const char *name) {
  std::uint16_t first_two;
  std::uint16_t c_name;
  std::memcpy(&first_two, name, sizeof first_two);
  std::memcpy(&c_name, "C", sizeof c_name);
  return first_two == c_name || (name[0] == 'C' && name[1] == '.');
}

// The untranslated table's texts, as glibc gave them. They are constant, so
// each number is asked for once; a number past the end, or one glibc has no
// text for, every time.
constexpr unsigned kTableSize = 256;
extern std::atomic<const char *> table_texts[kTableSize];

// The text kept for the number, or null where none is.
inline const char *kept_table_text(int number) {
  return static_cast<unsigned>(number) < kTableSize
             ? table_texts[number].load(std::memory_order_relaxed)
             : nullptr;
}

// Every other case: a number not yet asked for, POSIX, a translated locale.
const char *other_text(int number, const char *messages);
} // namespace glibc

inline const char *lasting_text(int number) {
  const char *messages = glibc::messages_locale();
  if (TAV_LIKELY(glibc::c_locale(messages))) {
    const char *text = glibc::kept_table_text(number);
    if (TAV_LIKELY(text != nullptr)) {
      return text;
    }
  }
  return glibc::other_text(number, messages);
}

} // namespace tav::messages

#endif // TAV_SRC_MESSAGES_GLIBC_H
