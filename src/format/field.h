// SPDX-License-Identifier: MIT
// What one conversion the library formats itself comes to, ahead of any
// output: its field, made from the directive and its arguments. Inline, as
// the walk (walk.h) is: each sink's walk has its conversions in one frame.
#ifndef TAV_SRC_FORMAT_FIELD_H
#define TAV_SRC_FORMAT_FIELD_H

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "format/conversion.h"
#include "format/integers.h"

namespace tav::format {

// A field of a conversion: its width in spaces before or after (left),
// a prefix (a sign, "0x"), zeros, and the digits or text.
struct Field {
  std::size_t width;
  bool left;
  const char *prefix;
  std::size_t prefix_size;
  std::size_t zeros;
  const char *body;
  std::size_t body_size;
};

// Room for the digits of any integer (octal the longest), or a character,
// and for a sign or "0x": kept in the frame of the one who puts the field
// out, so that the field may point into it.
struct FieldRoom {
  char digits[3 * sizeof(std::uintmax_t)];
  char prefix[2];
};

// The length of a text cut to a precision (negative: none).
inline std::size_t text_length(const char *text, int precision) {
  return precision < 0 ? std::strlen(text)
                       : strnlen(text, static_cast<std::size_t>(precision));
}

// An integer argument, widened: its magnitude and whether it is negative.
struct Integer {
  std::uintmax_t magnitude;
  bool negative;
};

// The types are those of the host: some of them are one type on one host
// and two on another, so the branches may be the same.
// NOLINTBEGIN(bugprone-branch-clone)
inline Integer signed_argument(va_list *args, Length length) {
  std::intmax_t value;
  switch (length) {
  case Length::kChar:
    // Cut to a signed char, as %hhd means.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
    value = static_cast<signed char>(va_arg(*args, int));
    break;
  case Length::kShort:
    value = static_cast<short>(va_arg(*args, int));
    break;
  case Length::kLong:
    value = va_arg(*args, long);
    break;
  case Length::kLongLong:
    value = va_arg(*args, long long);
    break;
  case Length::kMax:
    value = va_arg(*args, std::intmax_t);
    break;
  case Length::kSize:
    value = va_arg(*args, std::make_signed_t<std::size_t>);
    break;
  case Length::kPointerDifference:
    value = va_arg(*args, std::ptrdiff_t);
    break;
  default:
    value = va_arg(*args, int);
    break;
  }
  const auto bits = static_cast<std::uintmax_t>(value);
  return value < 0 ? Integer{0 - bits, true} : Integer{bits, false};
}

inline std::uintmax_t unsigned_argument(va_list *args, Length length) {
  switch (length) {
  case Length::kChar:
    return static_cast<unsigned char>(va_arg(*args, unsigned));
  case Length::kShort:
    return static_cast<unsigned short>(va_arg(*args, unsigned));
  case Length::kLong:
    return va_arg(*args, unsigned long);
  case Length::kLongLong:
    return va_arg(*args, unsigned long long);
  case Length::kMax:
    return va_arg(*args, std::uintmax_t);
  case Length::kSize:
    return va_arg(*args, std::size_t);
  case Length::kPointerDifference:
    return static_cast<std::make_unsigned_t<std::ptrdiff_t>>(
        va_arg(*args, std::ptrdiff_t));
  default:
    return va_arg(*args, unsigned);
  }
}
// NOLINTEND(bugprone-branch-clone)

// Writes the digits of a number backward from end, giving the first; the
// 16 bytes before end are room (integers.h).
inline char *to_digits(std::uintmax_t value, char conversion, char *end) {
  switch (conversion) {
  case 'o':
    return octal_backward(value, end);
  case 'x':
  case 'p':
    return hex_backward(value, false, end);
  case 'X':
    return hex_backward(value, true, end);
  default:
    return decimal_backward(static_cast<std::uint64_t>(value), end);
  }
}

// A text, cut to the precision.
inline void text_field(Field &field, const Directive &directive,
                       const char *text) {
  field.body = text;
  field.body_size = text_length(text, directive.precision);
}

inline void string_field(Field &field, const Directive &directive,
                         va_list *args) {
  const char *text = va_arg(*args, const char *);
  if (text == nullptr) {
    field.body = "(null)";
    field.body_size = null_string_size(directive.precision);
  } else {
    text_field(field, directive, text);
  }
}

// Digits are written backward from digits_end.
inline void pointer_field(Field &field, char *digits_end, va_list *args) {
  const void *pointer = va_arg(*args, const void *);
  if (pointer == nullptr) {
    field.body = kNullPointer;
    field.body_size = sizeof kNullPointer - 1;
  } else {
    field.body =
        to_digits(reinterpret_cast<std::uintptr_t>(pointer), 'p', digits_end);
    field.body_size = static_cast<std::size_t>(digits_end - field.body);
    field.prefix = "0x";
    field.prefix_size = 2;
  }
}

// Room for the digits of any integer with a separator of the longest
// between each two.
constexpr std::size_t kGroupedRoom =
    sizeof FieldRoom{}.digits * (1 + kLongestSeparator);

// The digits from first to last, grouped as the thread's locale groups
// them (thread_grouping), written backward from end: gives the first byte.
inline char *group_digits(const char *first, const char *last, char *end) {
  const char *separator;
  const char *sizes;
  if (!thread_grouping(separator, sizes)) {
    end -= last - first;
    std::memcpy(end, first, static_cast<std::size_t>(last - first));
    return end;
  }
  const std::size_t separator_size = std::strlen(separator);
  // Digits left in this group; none left of a grouping that has ended.
  std::size_t group = static_cast<unsigned char>(*sizes);
  bool grouping = true;
  while (last != first) {
    if (grouping && group == 0) {
      for (std::size_t i = separator_size; i > 0; --i) {
        *--end = separator[i - 1];
      }
      if (sizes[1] != '\0') {
        ++sizes;
      }
      grouping = *sizes > 0 && *sizes != CHAR_MAX;
      group = static_cast<unsigned char>(*sizes);
    }
    *--end = *--last;
    --group;
  }
  return end;
}

// Digits are written backward from digits_end, and a sign or "0x" into
// prefix.
inline void integer_field(Field &field, char *digits_end, char *prefix,
                          const Directive &directive, va_list *args) {
  const char conversion = directive.conversion;
  const bool is_signed = conversion == 'd' || conversion == 'i';
  const Integer number =
      is_signed ? signed_argument(args, directive.length)
                : Integer{unsigned_argument(args, directive.length), false};
  // A precision of 0 writes no digits for 0.
  field.body = number.magnitude == 0 && directive.precision == 0
                   ? digits_end
                   : to_digits(number.magnitude, conversion, digits_end);
  field.body_size = static_cast<std::size_t>(digits_end - field.body);
  const auto precision = static_cast<std::size_t>(directive.precision);
  if (directive.precision > 0 && precision > field.body_size) {
    field.zeros = precision - field.body_size;
  }
  // '#' makes an octal number start with 0, and a hexadecimal one other
  // than 0 with 0x.
  if (conversion == 'o' && directive.alternate && field.zeros == 0 &&
      (field.body_size == 0 || *field.body != '0')) {
    field.zeros = 1;
  }
  field.prefix = prefix;
  if (number.negative) {
    prefix[field.prefix_size++] = '-';
  } else if (is_signed && (directive.plus || directive.space)) {
    prefix[field.prefix_size++] = directive.plus ? '+' : ' ';
  } else if (conversion != 'o' && directive.alternate &&
             number.magnitude != 0) {
    prefix[field.prefix_size++] = '0';
    prefix[field.prefix_size++] = conversion;
  }
  // '0' pads with zeros after the prefix, unless there is a precision.
  const std::size_t size = field.prefix_size + field.zeros + field.body_size;
  if (directive.zero && !field.left && directive.precision < 0 &&
      field.width > size) {
    field.zeros += field.width - size;
  }
}

// The conversions most formats hold, read at once: an optional '0' or
// '-', a width and a precision up to 99, a length of l, ll, z, j or t,
// and the conversion; any other shape is parse()'s.
struct QuickDirective {
  bool zero;
  bool left;
  std::size_t width;
  int precision; // none: -1
  Length length;
  char conversion;
};

// Up to two digits of a number, which the quick form takes.
inline std::size_t quick_number(const char *&p) {
  std::size_t value = 0;
  if (*p >= '0' && *p <= '9') {
    value = static_cast<std::size_t>(*p++ - '0');
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<std::size_t>(*p++ - '0');
    }
  }
  return value;
}

// Reads a directive as if it had that shape, from after its '%', giving
// the byte after its conversion: a directive of another shape stops on a
// byte that is no conversion of the quick ones (is_quick_integer, and the
// callers' tests of the others), and parse() reads it again.
inline const char *quick_parse(const char *p, QuickDirective &directive) {
  directive.zero = false;
  directive.left = false;
  if (*p == '0') {
    directive.zero = true;
    ++p;
  } else if (*p == '-') {
    directive.left = true;
    ++p;
  }
  directive.width = *p == '0' ? 0 : quick_number(p);
  directive.precision = -1;
  if (*p == '.') {
    ++p;
    directive.precision = static_cast<int>(quick_number(p));
  }
  directive.length = Length::kNone;
  if (*p == 'l') {
    directive.length = p[1] == 'l' ? (++p, Length::kLongLong) : Length::kLong;
    ++p;
  } else if (*p == 'z' || *p == 'j' || *p == 't') {
    directive.length = *p == 'z'   ? Length::kSize
                       : *p == 'j' ? Length::kMax
                                   : Length::kPointerDifference;
    ++p;
  }
  directive.conversion = *p;
  return p + 1;
}

// An integer conversion of that shape with no precision (d, i, u, x, X),
// its argument taken.
struct QuickInteger {
  std::uint64_t magnitude;
  bool negative;
  bool zero;
  bool left;
  char conversion;
  std::size_t width;
  bool pointer; // %p, not null: "0x" and the digits of x
};

inline bool is_quick_integer(const QuickDirective &directive) {
  const char c = directive.conversion;
  return directive.precision < 0 &&
         (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X');
}

inline QuickInteger take_quick_integer(const QuickDirective &directive,
                                       va_list *args) {
  QuickInteger number{0,
                      false,
                      directive.zero,
                      directive.left,
                      directive.conversion,
                      directive.width,
                      false};
  if (directive.conversion == 'd' || directive.conversion == 'i') {
    const Integer value = signed_argument(args, directive.length);
    number.magnitude = value.magnitude;
    number.negative = value.negative;
  } else {
    number.magnitude = unsigned_argument(args, directive.length);
  }
  return number;
}

// A %p of that shape: no '0' flag, no length, no precision.
inline bool is_quick_pointer(const QuickDirective &directive) {
  return directive.conversion == 'p' && !directive.zero &&
         directive.length == Length::kNone && directive.precision < 0;
}

inline QuickInteger quick_pointer(const QuickDirective &directive,
                                  va_list *args) {
  return {reinterpret_cast<std::uintptr_t>(va_arg(*args, const void *)),
          false,
          false,
          directive.left,
          'x',
          directive.width,
          true};
}

// Its field, for a sink that has not room for it.
inline Field quick_field(const QuickInteger &number, FieldRoom &room) {
  // cppcheck-suppress ctuuninitvar ; the room is written before it is read
  char *const digits_end = room.digits + sizeof room.digits;
  Field field{number.width, number.left, room.prefix, 0, 0, nullptr, 0};
  field.body = to_digits(number.magnitude, number.conversion, digits_end);
  field.body_size = static_cast<std::size_t>(digits_end - field.body);
  room.prefix[0] = number.pointer ? '0' : '-';
  room.prefix[1] = 'x';
  field.prefix_size = number.pointer ? 2 : number.negative ? 1 : 0;
  const std::size_t size = field.prefix_size + field.body_size;
  field.zeros = number.zero && number.width > size ? number.width - size : 0;
  return field;
}

// The width and precision of a directive, from the argument list where
// they come from it: a width that is negative is a '-' flag; a precision
// that is negative is none.
inline void take_star_arguments(Directive &directive, va_list *args,
                                std::size_t &width, bool &left) {
  width = static_cast<std::size_t>(directive.width);
  left = directive.left;
  if (directive.width_from_argument) {
    const int from_argument = va_arg(*args, int);
    left = left || from_argument < 0;
    width = from_argument < 0 ? 0 - static_cast<std::size_t>(from_argument)
                              : static_cast<std::size_t>(from_argument);
  }
  if (directive.precision_from_argument) {
    directive.precision = va_arg(*args, int);
  }
}

// The field of a conversion (conversion.h: one the library formats itself),
// taking its arguments (a '*' precision is written into the directive);
// errno_text is the text of %m. The directive is the caller's, not a copy:
// a copy of it, just written a byte at a time, made the processor wait for
// those stores, and every conversion that parses a fifth slower.
inline Field make_field(Directive &directive, va_list *args,
                        const char *errno_text, FieldRoom &room) {
  Field field{static_cast<std::size_t>(directive.width),
              directive.left,
              "",
              0,
              0,
              "",
              0};
  take_star_arguments(directive, args, field.width, field.left);
  // cppcheck-suppress ctuuninitvar ; the room is written before it is read
  char *const digits_end = room.digits + sizeof room.digits;
  switch (directive.conversion) {
  case 's':
    string_field(field, directive, args);
    break;
  case 'm':
    text_field(field, directive, errno_text);
    break;
  case 'c':
    room.digits[0] = static_cast<char>(va_arg(*args, int));
    field.body = room.digits;
    field.body_size = 1;
    break;
  case 'p':
    pointer_field(field, digits_end, args);
    break;
  default:
    integer_field(field, digits_end, room.prefix, directive, args);
    break;
  }
  return field;
}

// The field of an integer with the ' flag: its digits grouped as the
// thread's locale groups them, written backward from grouped_end (room for
// kGroupedRoom bytes); the zeros of the precision and of the '0' flag then
// stand before the groups, ungrouped, and count the separators' bytes, as
// glibc's do. The directive is the caller's, changed on the way. Out of
// line: one copy for every sink.
__attribute__((noinline)) inline Field grouped_field(Directive &directive,
                                                     va_list *args,
                                                     FieldRoom &room,
                                                     char *grouped_end) {
  std::size_t width;
  bool left;
  take_star_arguments(directive, args, width, left);
  directive.width_from_argument = false;
  directive.precision_from_argument = false;
  directive.width = 0; // no zeros of the '0' flag yet
  Field field{width, left, "", 0, 0, "", 0};
  // cppcheck-suppress ctuuninitvar ; the room is written before it is read
  integer_field(field, room.digits + sizeof room.digits, room.prefix, directive,
                args);
  field.body =
      group_digits(field.body, field.body + field.body_size, grouped_end);
  field.body_size = static_cast<std::size_t>(grouped_end - field.body);
  field.zeros = 0;
  const auto precision = static_cast<std::size_t>(directive.precision);
  if (directive.precision > 0 && precision > field.body_size) {
    field.zeros = precision - field.body_size;
  }
  if (directive.conversion == 'o' && directive.alternate && field.zeros == 0 &&
      (field.body_size == 0 || *field.body != '0')) {
    field.zeros = 1;
  }
  const std::size_t size = field.prefix_size + field.zeros + field.body_size;
  if (directive.zero && !left && directive.precision < 0 && width > size) {
    field.zeros += width - size;
  }
  return field;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_FIELD_H
