// SPDX-License-Identifier: MIT
// A conversion of a format, as the library formats it itself: d i u o x X
// with every flag, width, precision and length; f F e E g G a A of a
// double or a long double with every flag, width and precision, its radix
// and with ' its groups the locale's; c and p with a width; s with a width
// and a precision; lc, C, ls and S as c and s; the ' flag on integers; m,
// on every host, in each form its host's formatter gives the text in.
// Anything else (%n, flags the C standard leaves undefined for a
// conversion, a width or precision past INT_MAX) is the host formatter's.
#ifndef TAV_SRC_FORMAT_CONVERSION_H
#define TAV_SRC_FORMAT_CONVERSION_H

#include <climits>
#include <cstddef>
#include <cstring>

#include "format/host.h"

namespace tav::format {
enum class Length : char {
  kNone,
  kChar,
  kShort,
  kLong,
  kLongLong,
  kMax,
  kSize,
  kPointerDifference,
  kLongDouble // 'L'
};

struct Directive {
  bool left = false;      // '-'
  bool plus = false;      // '+'
  bool space = false;     // ' '
  bool alternate = false; // '#'
  bool zero = false;      // '0'
  bool grouping = false;  // '\''
  bool width_from_argument = false;
  bool precision_from_argument = false;
  int width = 0;
  int precision = -1; // none
  Length length = Length::kNone;
  char conversion = '\0';
  char radix = '.'; // floating point's, from the thread's locale
};

// A decimal number of at most INT_MAX, or -1.
inline int parse_number(const char *&p) {
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > INT_MAX) {
      return -1;
    }
  }
  return static_cast<int>(value);
}

inline Length parse_length(const char *&p) {
  switch (*p) {
  case 'h':
    return *++p == 'h' ? (++p, Length::kChar) : Length::kShort;
  case 'l':
    return *++p == 'l' ? (++p, Length::kLongLong) : Length::kLong;
  case 'j':
    return ++p, Length::kMax;
  case 'z':
    return ++p, Length::kSize;
  case 't':
    return ++p, Length::kPointerDifference;
  case 'L':
    return ++p, Length::kLongDouble;
  default:
    return Length::kNone;
  }
}

constexpr bool is_floating(char conversion) {
  switch (conversion) {
  case 'f':
  case 'F':
  case 'e':
  case 'E':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    return true;
  default:
    return false;
  }
}

// The longest separator of groups the library writes itself: a character
// of UTF-8 (U+202F, fr_FR's, is three bytes).
constexpr std::size_t kLongestSeparator = 4;

// Whether the library takes the ' flag on a conversion: on an integer's,
// grouped as the locale groups it with a separator of up to
// kLongestSeparator bytes, and on floating point's, whose separator is
// written whole. Out of line, as the flag is rare.
__attribute__((noinline)) inline bool groups_itself(char conversion) {
  const char *separator;
  const char *sizes;
  const bool groups = thread_grouping(separator, sizes);
  switch (conversion) {
  case 'd':
  case 'i':
  case 'u':
  case 'o':
  case 'x':
  case 'X':
    return !groups || std::strlen(separator) <= kLongestSeparator;
  default:
    return is_floating(conversion);
  }
}

// Whether the library formats the conversion itself.
inline bool formats_itself(const Directive &directive) {
  if (directive.conversion == 'm') {
    // The text for errno, or with '#' its name, as a string: the other
    // flags but '-' change nothing, as in the host's formatter.
    return directive.length == Length::kNone || kLengthsOnM;
  }
  if (!kOwnConversions ||
      (directive.grouping && !groups_itself(directive.conversion))) {
    return false;
  }
  if (is_floating(directive.conversion)) {
    // %lf is %f, and %Lf a long double's.
    return directive.length == Length::kNone ||
           directive.length == Length::kLong ||
           directive.length == Length::kLongDouble;
  }
  if (directive.length == Length::kLongDouble) {
    return false; // glibc's %Ld is %lld
  }
  const bool no_flag = !directive.plus && !directive.space &&
                       !directive.alternate && !directive.zero;
  // %lc and %ls are wide; %C and %S, their other names.
  const bool only_left =
      no_flag &&
      (directive.length == Length::kNone ||
       (directive.length == Length::kLong &&
        (directive.conversion == 'c' || directive.conversion == 's')));
  switch (directive.conversion) {
  case 'd':
  case 'i':
  case 'u':
    return !directive.alternate;
  case 'o':
  case 'x':
  case 'X':
    return true;
  case 's':
  case 'S':
    return only_left;
  case 'c':
  case 'C':
  case 'p':
    return only_left && directive.precision < 0 &&
           !directive.precision_from_argument;
  default:
    return false;
  }
}

// Reads the conversion after a '%' from p, and gives the byte after it, or
// nullptr where the host's formatter must take it.
inline const char *parse(const char *p, Directive &directive) {
  for (;; ++p) {
    if (*p == '-') {
      directive.left = true;
    } else if (*p == '+') {
      directive.plus = true;
    } else if (*p == ' ') {
      directive.space = true;
    } else if (*p == '#') {
      directive.alternate = true;
    } else if (*p == '0') {
      directive.zero = true;
    } else if (*p == '\'') {
      directive.grouping = true;
    } else {
      break;
    }
  }
  if (*p == '*') {
    directive.width_from_argument = true;
    ++p;
  } else if ((directive.width = parse_number(p)) < 0) {
    return nullptr;
  }
  if (*p == '.') {
    if (*++p == '*') {
      directive.precision_from_argument = true;
      ++p;
    } else if ((directive.precision = parse_number(p)) < 0) {
      return nullptr;
    }
  }
  directive.length = parse_length(p);
  directive.conversion = *p;
  if (is_floating(directive.conversion)) {
    directive.radix = thread_radix();
  }
  return formats_itself(directive) ? p + 1 : nullptr;
}
} // namespace tav::format

#endif // TAV_SRC_FORMAT_CONVERSION_H
