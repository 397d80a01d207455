// SPDX-License-Identifier: MIT
// The walk of a format: its text, and the conversions the library formats
// itself (conversion.h), put into a sink as they come. A sink is where the
// output goes: a caller's buffer that truncates (buffer.h), or a stream's
// buffer on the stack that streams out under the stream's lock
// (src/fprintf.cpp). The walk writes into the sink's room up to its end();
// a piece that does not fit goes to the sink's spill, which makes room:
//
//   char *end()          where the room ends, for the room the walk is in
//   Step spill(char *&out, const char *rest, const char *piece, size_t size)
//                        takes a piece that does not fit between out and
//                        end(), with rest the format after it; out is then
//                        where the walk goes on
//   int finish(char *out)  the count of the output, or -1 with errno set
//
// Any conversion the library leaves to the host's formatter gives
// kNeedsFormatter, and the sink's spill may give that too: the caller then
// formats the call with the host's formatter instead.
#ifndef TAV_SRC_FORMAT_WALK_H
#define TAV_SRC_FORMAT_WALK_H

#include <tav/string.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "format/conversion.h"
#include "format/field.h"
#include "format/floating.h"
#include "format/integers.h"
#include "format/long_floating.h"
#include "format/pieces.h"
#include "format/wide_characters.h"
#include "likely.h"

namespace tav::format {

// What the walk gives back for a call that the host's formatter takes.
constexpr int kNeedsFormatter = -2;

// Whether the format from here on holds no conversion but those the
// library formats itself.
inline bool needs_no_formatter(const char *format) {
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      ++p;
      if (*p != 's' && *p != 'm' && *p != '%') {
        Directive directive;
        p = parse(p, directive);
        if (p == nullptr) {
          return false;
        }
        --p;
      }
    }
  }
  return true;
}

// A %s argument, with "(null)" for a null pointer.
inline const char *or_null(const char *string) {
  return string != nullptr ? string : "(null)";
}

// The characters of an int in decimal at most: "-2147483648".
constexpr std::size_t kIntSize = 11;
static_assert(sizeof(int) == 4, "an int is 32 bits on every host");

// The characters of a long long in decimal at most:
// "-9223372036854775808".
constexpr std::size_t kLongLongSize = 20;
static_assert(sizeof(long long) == 8, "a long long is 64 bits on every host");

// Whether p, after a '%', is "ld", "li", "lld" or "lli".
inline bool is_plain_long(const char *p) {
  const char c = p[1] == 'l' ? p[2] : p[1];
  return c == 'd' || c == 'i';
}

// A %d, %ld or %lld (or %i) with no flag, width or precision, into room for
// kLongLongSize bytes at out: gives the byte after it. The digits are
// counted first and written in their place, with no copy.
inline char *put_plain_integer(char *out, long long value) {
  const std::uint64_t magnitude = value < 0
                                      ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  // A '-' is written either way and kept only for a negative value: the
  // digits cover it otherwise.
  *out = '-';
  out += value < 0 ? 1 : 0;
  char *const end = out + decimal_count(magnitude);
  decimal_backward(magnitude, end);
  return end;
}

// The characters of a %p at most: "0x" and a hexadecimal digit for each
// four bits of an address, or the text for a null pointer.
constexpr std::size_t kPointerSize =
    std::max(2 + 2 * sizeof(void *), sizeof kNullPointer - 1);

// A %p with no flag or width, into room for kPointerSize bytes at out:
// gives the byte after it. Out of line, as put_short_hex is: inline in
// each walk, the two took 4 KB and no measurable time.
__attribute__((noinline)) inline char *put_plain_pointer(char *out,
                                                         const void *pointer) {
  const auto value = reinterpret_cast<std::uintptr_t>(pointer);
  if (value == 0) {
    std::memcpy(out, kNullPointer, sizeof kNullPointer - 1);
    return out + sizeof kNullPointer - 1;
  }
  const auto digits =
      static_cast<std::size_t>(64 - __builtin_clzll(value) + 3) / 4;
  out[0] = '0';
  out[1] = 'x';
  if (digits > 8) {
    // The high word's digits with its leading zeros shifted out, then the
    // low word's eight over what the shift left behind: two stores.
    const std::uint64_t high =
        drop_first_digits(hex_word(static_cast<std::uint32_t>(
                                       static_cast<std::uint64_t>(value) >> 32),
                                   false),
                          16 - digits);
    const std::uint64_t low =
        hex_word(static_cast<std::uint32_t>(value), false);
    std::memcpy(out + 2, &high, 8);
    std::memcpy(out + 2 + digits - 8, &low, 8);
  } else {
    char room[8];
    const std::uint64_t low =
        hex_word(static_cast<std::uint32_t>(value), false);
    std::memcpy(room, &low, 8);
    copy_below_16(out + 2, room + sizeof room - digits, digits);
  }
  return out + 2 + digits;
}

// Whether p, after a '%', is "x" or "X", or one of them after a '0' flag
// and a width of one digit ("02x", "08X"); then its width (1 for none).
inline bool is_short_hex(const char *p, std::size_t &width) {
  const bool padded = p[0] == '0' && p[1] >= '1' && p[1] <= '9';
  const char conversion = padded ? p[2] : p[0];
  width = padded ? static_cast<std::size_t>(p[1] - '0') : 1;
  return conversion == 'x' || conversion == 'X';
}

// The characters of a short hexadecimal field at most: a width of 9.
constexpr std::size_t kShortHexSize = 9;

// An unsigned int in hexadecimal, its digits and the zeros in front of
// them to the width (at most 9), into room for kShortHexSize bytes at out:
// gives the byte after it. Eight digits and their zeros are the word hex_word
// makes.
__attribute__((noinline)) inline char *
put_short_hex(char *out, unsigned value, bool upper, std::size_t width) {
  const std::uint64_t word = hex_word(value, upper);
  const auto digits =
      static_cast<std::size_t>(32 - __builtin_clz(value | 1) + 3) / 4;
  std::size_t size = std::max(width, digits);
  if (size >= 8) {
    *out = '0'; // a ninth place, covered where the width is 8
    out += size - 8;
    std::memcpy(out, &word, 8);
    return out + 8;
  }
  char room[8];
  std::memcpy(room, &word, 8);
  copy_below_16(out, room + 8 - size, size);
  return out + size;
}

// A %d or %i with no flag, width, precision or length, into room for
// kIntSize bytes at out: gives the byte after it.
inline char *put_plain_int(char *out, int value) {
  return put_plain_integer(out, value);
}

// %#m: the name of the error number, or where it has none, the number in
// decimal, made in the room; out of line, so that the conversion's frame
// holds the room alone.
__attribute__((noinline)) inline const char *
errno_name(int number, char (&room)[kIntSize + 1]) {
  const char *name = _TAV_strerrorname(number);
  if (name != nullptr) {
    return name;
  }
  *put_plain_int(room, number) = '\0';
  return room;
}

// A field's pieces, straight into the room where all of them fit, the
// most often; piece by piece through the sink where they do not.
template <class Sink>
inline Step put_field(Sink &sink, char *&out, const char *rest,
                      const Field &field) {
  const std::size_t size = field.prefix_size + field.zeros + field.body_size;
  const std::size_t pad = field.width > size ? field.width - size : 0;
  if (TAV_LIKELY(size + pad <= static_cast<std::size_t>(sink.end() - out))) {
    char *o = out;
    if (pad != 0 && !field.left) {
      fill_short(o, ' ', pad);
      o += pad;
    }
    for (std::size_t i = 0; i < field.prefix_size; ++i) {
      *o++ = field.prefix[i];
    }
    if (field.zeros != 0) {
      fill_short(o, '0', field.zeros);
      o += field.zeros;
    }
    copy_text(o, field.body, field.body_size);
    o += field.body_size;
    if (pad != 0 && field.left) {
      fill_short(o, ' ', pad);
      o += pad;
    }
    out = o;
    return Step::kGoOn;
  }
  Step step = field.left ? Step::kGoOn : fill(sink, out, rest, ' ', pad);
  if (step == Step::kGoOn) {
    step = put_piece(sink, out, rest, field.prefix, field.prefix_size);
  }
  if (step == Step::kGoOn) {
    step = fill(sink, out, rest, '0', field.zeros);
  }
  if (step == Step::kGoOn) {
    step = put_piece(sink, out, rest, field.body, field.body_size);
  }
  if (step == Step::kGoOn && field.left) {
    step = fill(sink, out, rest, ' ', pad);
  }
  return step;
}

// A quick integer (field.h), its decimal digits written straight into the
// room where the field fits, and its hexadecimal ones copied there. Inline
// in each caller: out of line, %08x took a fifth longer.
template <class Sink>
__attribute__((always_inline)) inline Step
put_quick_integer(Sink &sink, char *&out, const char *rest,
                  const QuickInteger &number) {
  const bool hex = number.conversion == 'x' || number.conversion == 'X';
  const int bits = 64 - __builtin_clzll(number.magnitude | 1);
  const std::size_t digits = hex ? static_cast<std::size_t>(bits + 3) / 4
                                 : decimal_count(number.magnitude);
  const std::size_t size = (number.pointer    ? 2
                            : number.negative ? 1
                                              : 0) +
                           digits;
  const std::size_t pad = number.width > size ? number.width - size : 0;
  if (TAV_UNLIKELY(size + pad > static_cast<std::size_t>(sink.end() - out))) {
    FieldRoom room;
    return put_field(sink, out, rest, quick_field(number, room));
  }
  char *o = out;
  if (pad != 0 && !number.left && !number.zero) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  if (number.negative) {
    *o++ = '-';
  } else if (number.pointer) {
    *o++ = '0';
    *o++ = 'x';
  }
  if (pad != 0 && number.zero) {
    fill_short(o, '0', pad);
    o += pad;
  }
  if (hex) {
    // Each load within one of the words hex_backward stored, which the
    // processor then hands on from its store.
    char room[16];
    (void)hex_backward(number.magnitude, number.conversion == 'X', room + 16);
    const std::size_t high = digits > 8 ? digits - 8 : 0;
    copy_below_16(o, room + 8 - high, high);
    copy_below_16(o + high, room + 16 - (digits - high), digits - high);
  } else {
    decimal_backward(number.magnitude, o + digits);
  }
  o += digits;
  if (pad != 0 && number.left) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  out = o;
  return Step::kGoOn;
}

// A quick %p (field.h): its digits as a quick integer's, and a null
// pointer as the host's formatter writes it. Out of line, so that the
// integers' frame stays as small as it was.
template <class Sink>
__attribute__((noinline)) Step
put_quick_pointer(Sink &sink, char *&out, const char *rest,
                  const QuickDirective &quick, va_list *args) {
  const QuickInteger number = quick_pointer(quick, args);
  if (number.magnitude != 0) {
    return put_quick_integer(sink, out, rest, number);
  }
  const Field field{
      quick.width, quick.left, "", 0, 0, kNullPointer, sizeof kNullPointer - 1};
  return put_field(sink, out, rest, field);
}

// A long double's field, its value read here, out of line as the quick
// directive's is.
template <class Sink>
__attribute__((noinline)) Step
put_long_argument(Sink &sink, char *&out, const char *rest,
                  const Directive &directive, std::size_t width, bool left,
                  va_list *args) {
  return put_long_floating(sink, out, rest, directive, width, left,
                           va_arg(*args, long double));
}

// A floating-point field with its width and precision taken, then its
// value, a double or with L a long double; in the locale's way
// (localized.h) where its radix is more than a byte.
template <class Sink>
Step put_floating_argument(Sink &sink, char *&out, const char *rest,
                           Directive &directive, va_list *args) {
  std::size_t width;
  bool left;
  if (TAV_UNLIKELY(directive.radix == '\0')) {
    return put_localized_argument(sink, out, rest, directive, args);
  }
  take_star_arguments(directive, args, width, left);
  if (directive.length == Length::kLongDouble) {
    return put_long_argument(sink, out, rest, directive, width, left, args);
  }
  return put_floating(sink, out, rest, directive, width, left,
                      va_arg(*args, double));
}

// Whether a quick directive read up to an L (after: past it) is a long
// double's of the quick shape, in a locale of a one-byte radix.
inline bool is_quick_long(const QuickDirective &quick, const char *after) {
  return quick.length == Length::kNone && is_floating(*after) &&
         thread_radix() != '\0';
}

// A quick directive's long double, its conversion at rest[-1]: out of
// line, so that the double's quick path stays as short as it was.
template <class Sink>
__attribute__((noinline)) Step
put_quick_long(Sink &sink, char *&out, const char *rest,
               const QuickDirective &quick, va_list *args) {
  Directive directive;
  directive.radix = thread_radix();
  directive.zero = quick.zero;
  directive.left = quick.left;
  directive.precision = quick.precision;
  directive.conversion = rest[-1];
  return put_long_floating(sink, out, rest, directive, quick.width, quick.left,
                           va_arg(*args, long double));
}

// A conversion with the ' flag: an integer's groups in a room of their
// own, out of line, so that no other conversion's frame holds it, and
// floating point's in the locale's way (localized.h).
template <class Sink>
__attribute__((noinline)) Step
put_grouped(Sink &sink, char *&out, const char *rest, Directive &directive,
            va_list *args) {
  if (is_floating(directive.conversion)) {
    return put_localized_argument(sink, out, rest, directive, args);
  }
  FieldRoom room;
  char grouped[kGroupedRoom];
  const Field field =
      grouped_field(directive, args, room, grouped + sizeof grouped);
  return put_field(sink, out, rest, field);
}

// The conversion at p (after its '%'), other than %s, %m and %%: formatted
// by the library, with p left on its last byte, or left to the host's
// formatter.
template <class Sink>
__attribute__((noinline)) Step convert(Sink &sink, char *&out, const char *&p,
                                       va_list *args) {
  if (kOwnConversions) {
    QuickDirective quick;
    const char *const after = quick_parse(p, quick);
    if (is_quick_integer(quick)) {
      p = after - 1;
      return put_quick_integer(sink, out, after,
                               take_quick_integer(quick, args));
    }
    if (is_quick_pointer(quick)) {
      p = after - 1;
      return put_quick_pointer(sink, out, after, quick, args);
    }
    const char radix = is_floating(quick.conversion) ? thread_radix() : '\0';
    if (radix != '\0' &&
        (quick.length == Length::kNone || quick.length == Length::kLong)) {
      Directive directive;
      directive.radix = radix;
      directive.zero = quick.zero;
      directive.left = quick.left;
      directive.precision = quick.precision;
      directive.conversion = quick.conversion;
      p = after - 1;
      return put_floating(sink, out, after, directive, quick.width, quick.left,
                          va_arg(*args, double));
    }
    // %Lg and its kin: the L, which the quick parse does not read, stands
    // as the conversion.
    if (TAV_UNLIKELY(quick.conversion == 'L') && is_quick_long(quick, after)) {
      p = after;
      return put_quick_long(sink, out, after + 1, quick, args);
    }
  }
  Directive directive;
  const char *const next = parse(p, directive);
  if (next == nullptr) {
    return Step::kToFormatter;
  }
  // %m and %#m: the text or the name for errno as the call began, which
  // nothing before here has changed, looked up a frame above the field's,
  // which a signal handler's stack is short of.
  Step step;
  if (TAV_UNLIKELY(directive.grouping)) {
    step = put_grouped(sink, out, next, directive, args);
  } else if (is_wide(directive)) {
    step = put_wide(sink, out, next, directive, args);
  } else if (is_floating(directive.conversion)) {
    step = put_floating_argument(sink, out, next, directive, args);
  } else {
    char number[kIntSize + 1];
    const char *const errno_text = directive.conversion != 'm' ? nullptr
                                   : directive.alternate
                                       ? errno_name(errno, number)
                                       : _TAV_strerror(errno);
    FieldRoom room;
    const Field field = make_field(directive, args, errno_text, room);
    step = put_field(sink, out, next, field);
  }
  p = next - 1;
  return step;
}

// The plainest conversions at p (after its '%'): %d, %i, %ld, %lld (and
// %li, %lli), %x, %X, %0Nx with a width of one digit, and %p, written at
// out where the room up to end holds their longest form, with p left on
// the conversion's last byte. False, with nothing read or written, for
// any other, or where the room is short.
__attribute__((always_inline)) inline bool
put_plain(char *&out, const char *end, const char *&p, va_list *args) {
  const auto room = static_cast<std::size_t>(end - out);
  std::size_t width;
  if ((*p == 'd' || *p == 'i') && room >= kIntSize) {
    out = put_plain_int(out, va_arg(*args, int));
    return true;
  }
  if (*p == 'l' && room >= kLongLongSize && is_plain_long(p)) {
    out = p[1] == 'l' ? put_plain_integer(out, va_arg(*args, long long))
                      : put_plain_integer(out, va_arg(*args, long));
    p += p[1] == 'l' ? 2 : 1;
    return true;
  }
  if ((*p == 'x' || *p == 'X' || *p == '0') && room >= kShortHexSize &&
      is_short_hex(p, width)) {
    p += *p == '0' ? 2 : 0; // to the conversion
    out = put_short_hex(out, va_arg(*args, unsigned), *p == 'X', width);
    return true;
  }
  if (*p == 'p' && room >= kPointerSize) {
    out = put_plain_pointer(out, va_arg(*args, const void *));
    return true;
  }
  return false;
}

// The walk of the format from p on, with out where the sink's room is next
// written, and left where the walk ends: text, %s, %m, %% and a plain %d,
// %ld, %lld or %p on the quickest path, and the other conversions the library
// formats itself beside it. Any other conversion gives kToFormatter; an error
// of the sink, kStop.
template <class Sink>
__attribute__((always_inline)) inline Step
walk_format(Sink &sink, char *&walked_to, const char *p, va_list *args) {
  // Where the output goes next and the end of the room, kept in registers:
  // a call that may move them (the sink's spill, a conversion) is given
  // copies, and they are read back after it. Passed by reference, they
  // would live in memory and be read again after every byte stored.
  char *out = walked_to;
  char *end = sink.end();
  const auto after_call = [&](char *moved) {
    out = moved;
    end = sink.end();
  };
  Step step = Step::kGoOn;
  for (; *p != '\0' && step == Step::kGoOn; ++p) {
    const char *piece = p; // a literal byte, or the first of "%%"
    std::size_t size = 1;
    char *moved = out;
    if (*p != '%' || *++p == '%') {
      if (out != end) {
        *out++ = *p;
        continue;
      }
      step = sink.spill(moved, p + 1, piece, size);
    } else if (*p == 's' || *p == 'm') {
      // %m: the text for errno as the call began, which nothing before here
      // has changed.
      piece = *p == 's' ? or_null(va_arg(*args, const char *))
                        : _TAV_strerror(errno);
      size = std::strlen(piece);
      if (size <= static_cast<std::size_t>(end - out)) {
        copy_text(out, piece, size);
        out += size;
        continue;
      }
      step = sink.spill(moved, p + 1, piece, size);
    } else if (kOwnConversions && put_plain(out, end, p, args)) {
      continue;
    } else {
      const char *at = p;
      step = convert(sink, moved, at, args);
      p = at;
    }
    after_call(moved);
  }
  walked_to = out;
  return step;
}

// The end of a walk that a conversion failed: the output before it is
// finished as any other, and the call fails with EILSEQ, or with the
// sink's own error.
template <class Sink>
__attribute__((noinline)) int finish_failed(Sink &sink, char *out) {
  const int count = sink.finish(out);
  if (count >= 0) {
    errno = EILSEQ;
  }
  return -1;
}

// The walk of a whole format, and the sink's count of its output:
// kNeedsFormatter where the host's formatter must make it.
template <class Sink>
__attribute__((always_inline)) inline int walk(Sink &sink, char *out,
                                               const char *p, va_list *args) {
  const Step step = walk_format(sink, out, p, args);
  // The two rare ends last in Step's order, told apart by one compare.
  if (TAV_UNLIKELY(step >= Step::kToFormatter)) {
    return step == Step::kFail ? finish_failed(sink, out) : kNeedsFormatter;
  }
  return sink.finish(out);
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_WALK_H
