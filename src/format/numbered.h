// SPDX-License-Identifier: MIT
// Formats whose conversions name their arguments by number, as POSIX has
// them ("%2$s %1$s", "%1$*2$d"): one pass over the format gathers each
// argument's type into a table on the stack, the arguments are read in
// their order into it, and each conversion is then put by the walk's own
// conversion (walk.h) from a copy of its directive without the numbers,
// given its values in a call of its own. A format the library does not
// take this way (a number past the table, one skipped, one of two types,
// a conversion with no number, or one the walk leaves to the host) gives
// kToFormatter before an argument is read or a byte written.
#ifndef TAV_SRC_FORMAT_NUMBERED_H
#define TAV_SRC_FORMAT_NUMBERED_H

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "format/conversion.h"
#include "format/host.h"
#include "format/pieces.h"
#include "format/walk.h"

namespace tav::format {

// The most arguments a format may number: the host's own bound where it
// is lower (musl's is 9).
constexpr int kMostNumbered = kHostMostNumbered < 32 ? kHostMostNumbered : 32;

// The type an argument is read as.
enum class Argument : unsigned char {
  kNone,
  kInt,
  kLong,
  kLongLong,
  kMax,
  kSize,
  kDifference,
  kDouble,
  kLongDouble,
  kString,
  kWideString,
  kPointer,
  kWideCharacter
};

// The arguments of a format, by number (from 1).
struct NumberedArguments {
  Argument types[kMostNumbered + 1];
  unsigned char uses[kMostNumbered + 1]; // use_of() of its conversions
  union Value {
    long long long_long;
    std::intmax_t max;
    double floating;
    long double long_floating;
    const void *pointer;
  } values[kMostNumbered + 1];
  int count;
};

// A directive with its numbers taken out: the directive the walk reads
// ("%-*.*ld"), and the numbers of its value, width and precision (0 where
// it takes none).
struct NumberedDirective {
  char text[48];
  int value;
  int width;
  int precision;
};

// The type of a directive's value, from what parse() read of it.
inline Argument argument_of(const Directive &directive) {
  switch (directive.conversion) {
  case 'm':
    return Argument::kNone;
  case 'C':
    return Argument::kWideCharacter;
  case 'S':
    return Argument::kWideString;
  case 'p':
    return Argument::kPointer;
  case 's':
    return directive.length == Length::kLong ? Argument::kWideString
                                             : Argument::kString;
  case 'c':
    return directive.length == Length::kLong ? Argument::kWideCharacter
                                             : Argument::kInt;
  default:
    break;
  }
  if (is_floating(directive.conversion)) {
    return directive.length == Length::kLongDouble ? Argument::kLongDouble
                                                   : Argument::kDouble;
  }
  switch (directive.length) {
  case Length::kLong:
    return Argument::kLong;
  case Length::kLongLong:
    return Argument::kLongLong;
  case Length::kMax:
    return Argument::kMax;
  case Length::kSize:
    return Argument::kSize;
  case Length::kPointerDifference:
    return Argument::kDifference;
  default:
    return Argument::kInt;
  }
}

// How a conversion uses an integer argument: signed, unsigned or as a
// character, and at what length. An argument that two conversions use in
// two ways is the host's formatter's: musl reads it in one of them for both
// (%1$x beside %1$c is the character's byte).
inline unsigned char use_of(const Directive &directive) {
  const char c = directive.conversion;
  const int kind = c == 'd' || c == 'i' ? 1 : c == 'c' ? 3 : 2;
  return static_cast<unsigned char>(kind << 4 |
                                    static_cast<int>(directive.length));
}

// A number and its '$' at p: the number (1 to kMostNumbered), with p past
// the '$', or 0 with p where it was.
inline int argument_number(const char *&p) {
  const char *q = p;
  int number = 0;
  while (*q >= '0' && *q <= '9' && number <= kMostNumbered) {
    number = number * 10 + (*q++ - '0');
  }
  if (*q != '$' || number < 1 || number > kMostNumbered) {
    return 0;
  }
  p = q + 1;
  return number;
}

// Reads the numbered directive at p (after its '%') into d, and gives the
// byte after it, or nullptr where the walk does not take it so. %m, which
// takes no argument, needs no number.
inline const char *read_numbered(const char *p, NumberedDirective &d) {
  d.value = argument_number(p);
  d.width = 0;
  d.precision = 0;
  std::size_t n = 0;
  d.text[n++] = '%';
  const auto copy = [&](char c) {
    if (n + 2 < sizeof d.text) {
      d.text[n] = c;
    }
    ++n;
  };
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' ||
         *p == '\'') {
    copy(*p++);
  }
  if (*p == '*') {
    ++p;
    copy('*');
    if ((d.width = argument_number(p)) == 0) {
      return nullptr;
    }
  }
  while (*p >= '0' && *p <= '9') {
    copy(*p++);
  }
  if (*p == '.') {
    copy(*p++);
    if (*p == '*') {
      ++p;
      copy('*');
      if ((d.precision = argument_number(p)) == 0) {
        return nullptr;
      }
    }
    while (*p >= '0' && *p <= '9') {
      copy(*p++);
    }
  }
  while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' ||
         *p == 'L') {
    copy(*p++);
  }
  if (*p == '\0') {
    return nullptr;
  }
  copy(*p++);
  if (n + 1 > sizeof d.text) {
    return nullptr;
  }
  d.text[n] = '\0';
  return (d.value != 0) != (p[-1] == 'm') ? p : nullptr;
}

// Sets an argument's type and use: false where it had others.
inline bool take_type(NumberedArguments &arguments, int number, Argument type,
                      unsigned char use) {
  if (number == 0) {
    return true;
  }
  Argument &known = arguments.types[number];
  if (known != Argument::kNone &&
      (known != type || arguments.uses[number] != use)) {
    return false;
  }
  known = type;
  arguments.uses[number] = use;
  arguments.count = number > arguments.count ? number : arguments.count;
  return true;
}

// The types of a format's arguments, gathered in one pass: false where the
// library does not take the format this way. Out of line: one copy for
// every sink.
__attribute__((noinline)) inline bool
gather_types(const char *format, NumberedArguments &arguments) {
  arguments.count = 0;
  std::fill(std::begin(arguments.types), std::end(arguments.types),
            Argument::kNone);
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%' || *++p == '%') {
      continue;
    }
    NumberedDirective d{};
    Directive directive;
    const char *const next = read_numbered(p, d);
    if (next == nullptr || parse(d.text + 1, directive) == nullptr ||
        (kNumberedZeroPadsOddly && directive.zero && d.width != 0 &&
         is_floating(directive.conversion)) ||
        !take_type(arguments, d.value, argument_of(directive),
                   use_of(directive)) ||
        !take_type(arguments, d.width, Argument::kInt, 0) ||
        !take_type(arguments, d.precision, Argument::kInt, 0)) {
      return false;
    }
    p = next - 1;
  }
  for (int number = 1; number <= arguments.count; ++number) {
    if (arguments.types[number] == Argument::kNone) {
      return false; // skipped
    }
  }
  return arguments.count > 0;
}

// Whether the library takes a format of numbered arguments so.
inline bool takes_numbered(const char *format) {
  NumberedArguments arguments;
  return gather_types(format, arguments);
}

// Reads the arguments in their order, each as its type. The types are
// those of the host: some are one type on one host and two on another.
// NOLINTBEGIN(bugprone-branch-clone)
inline void read_arguments(NumberedArguments &arguments, va_list *args) {
  for (int number = 1; number <= arguments.count; ++number) {
    NumberedArguments::Value &value = arguments.values[number];
    switch (arguments.types[number]) {
    case Argument::kLong:
      value.long_long = va_arg(*args, long);
      break;
    case Argument::kLongLong:
      value.long_long = va_arg(*args, long long);
      break;
    case Argument::kMax:
      value.max = va_arg(*args, std::intmax_t);
      break;
    case Argument::kSize:
      value.long_long = static_cast<long long>(va_arg(*args, std::size_t));
      break;
    case Argument::kDifference:
      value.long_long = va_arg(*args, std::ptrdiff_t);
      break;
    case Argument::kDouble:
      value.floating = va_arg(*args, double);
      break;
    case Argument::kLongDouble:
      value.long_floating = va_arg(*args, long double);
      break;
    case Argument::kString:
    case Argument::kWideString:
    case Argument::kPointer:
      value.pointer = va_arg(*args, const void *);
      break;
    case Argument::kWideCharacter:
      value.long_long = va_arg(*args, decltype(+std::wint_t{}));
      break;
    default:
      value.long_long = va_arg(*args, int);
      break;
    }
  }
}
// NOLINTEND(bugprone-branch-clone)

// One conversion, its directive without numbers and its values given as
// the walk takes them from a list: a list is what a C variadic call makes.
template <class Sink>
// NOLINTNEXTLINE(cert-dcl50-cpp)
Step put_listed(Sink &sink, char *&out, const char *directive, ...) {
  va_list list;
  va_start(list, directive);
  const char *p = directive + 1;
  const Step step = convert(sink, out, p, &list);
  va_end(list);
  return step;
}

// The directive given its width and precision where it takes them, then
// its value.
template <class Sink, class... Values>
Step put_with_stars(Sink &sink, char *&out, const NumberedDirective &d,
                    const NumberedArguments &arguments, Values... value) {
  const auto star = [&](int number) {
    return static_cast<int>(arguments.values[number].long_long);
  };
  if (d.width != 0 && d.precision != 0) {
    return put_listed(sink, out, d.text, star(d.width), star(d.precision),
                      value...);
  }
  if (d.width != 0 || d.precision != 0) {
    return put_listed(sink, out, d.text,
                      star(d.width != 0 ? d.width : d.precision), value...);
  }
  return put_listed(sink, out, d.text, value...);
}

// The directive with its value, passed as its type.
template <class Sink>
__attribute__((noinline)) Step
put_numbered(Sink &sink, char *&out, const NumberedDirective &d,
             const NumberedArguments &arguments) {
  Directive directive;
  (void)parse(d.text + 1, directive);
  const NumberedArguments::Value &value = arguments.values[d.value];
  switch (argument_of(directive)) {
  case Argument::kNone:
    return put_with_stars(sink, out, d, arguments);
  case Argument::kLong:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<long>(value.long_long));
  case Argument::kLongLong:
    return put_with_stars(sink, out, d, arguments, value.long_long);
  case Argument::kMax:
    return put_with_stars(sink, out, d, arguments, value.max);
  case Argument::kSize:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<std::size_t>(value.long_long));
  case Argument::kDifference:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<std::ptrdiff_t>(value.long_long));
  case Argument::kDouble:
    return put_with_stars(sink, out, d, arguments, value.floating);
  case Argument::kLongDouble:
    return put_with_stars(sink, out, d, arguments, value.long_floating);
  case Argument::kString:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<const char *>(value.pointer));
  case Argument::kWideString:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<const wchar_t *>(value.pointer));
  case Argument::kPointer:
    return put_with_stars(sink, out, d, arguments, value.pointer);
  case Argument::kWideCharacter:
    return put_with_stars(
        sink, out, d, arguments,
        static_cast<decltype(+std::wint_t{})>(value.long_long));
  default:
    return put_with_stars(sink, out, d, arguments,
                          static_cast<int>(value.long_long));
  }
}

// The walk of a format of numbered arguments from its start, with out where
// the sink's room is next written: kToFormatter, with no argument read and
// nothing written, where the library does not take the format this way.
template <class Sink>
__attribute__((noinline)) Step walk_numbered_format(Sink &sink, char *&out,
                                                    const char *format,
                                                    va_list *args) {
  NumberedArguments arguments;
  if (!gather_types(format, arguments)) {
    return Step::kToFormatter;
  }
  read_arguments(arguments, args);
  Step step = Step::kGoOn;
  for (const char *p = format; *p != '\0' && step == Step::kGoOn;) {
    const char *const text = p;
    while (*p != '\0' && *p != '%') {
      ++p;
    }
    if (p != text) {
      step = put(sink, out, "", text, static_cast<std::size_t>(p - text));
    } else if (p[1] == '%') {
      step = put(sink, out, "", "%", 1);
      p += 2;
    } else {
      NumberedDirective d{};
      p = read_numbered(p + 1, d);
      step = put_numbered(sink, out, d, arguments);
    }
  }
  return step;
}

// The walk of a whole format of numbered arguments, and the sink's count of
// its output, as walk() gives them.
template <class Sink>
int walk_numbered(Sink &sink, char *out, const char *format, va_list *args) {
  const Step step = walk_numbered_format(sink, out, format, args);
  if (step >= Step::kToFormatter) {
    return step == Step::kFail ? finish_failed(sink, out) : kNeedsFormatter;
  }
  return sink.finish(out);
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_NUMBERED_H
