// SPDX-License-Identifier: MIT
// The field of a double (%f %F %e %E %g %G %a %A), put into a sink piece by
// piece as the walk's other fields are (walk.h): its digits come from
// digits.h, chunk by chunk, and the zeros a precision asks past them are
// filled, so that no field needs room of its own for more than a chunk.
#ifndef TAV_SRC_FORMAT_FLOATING_H
#define TAV_SRC_FORMAT_FLOATING_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/conversion.h"
#include "format/digits.h"
#include "format/integers.h"
#include "format/pieces.h"
#include "format/wide.h"
#include "rounding/rounding.h"

namespace tav::format {

// A field of floating point is many pieces, each put through one of
// these, a call each: inlined, as the other fields' pieces are, they
// would add some 8 KB to the library for a few nanoseconds a field.
template <class Sink>
__attribute__((noinline)) Step
put_float_piece(Sink &sink, char *&out, const char *rest, const char *piece,
                std::size_t size) {
  return put_piece(sink, out, rest, piece, size);
}

template <class Sink>
__attribute__((noinline)) Step fill_float(Sink &sink, char *&out,
                                          const char *rest, char byte,
                                          std::size_t count) {
  return fill(sink, out, rest, byte, count);
}

// The most digits a cut needs to make: a double's expansion has at most
// 1074 past the point and 767 significant ones; past them all are zeros.
constexpr int kMostFixedDigits = 1100;
constexpr int kMostSignificantDigits = 800;

// The sign, and "0x" for %a: what zeros of the '0' flag follow.
struct FloatPrefix {
  char text[3];
  std::size_t size;
};

// The sign, or the blank or '+' the flags ask for a positive value.
inline void add_sign(FloatPrefix &prefix, bool negative,
                     const Directive &directive) {
  if (negative || directive.plus || directive.space) {
    prefix.text[prefix.size++] = negative ? '-' : directive.plus ? '+' : ' ';
  }
}

// The body of a decimal field: the whole part's digits (none: a single
// 0), the point, zeros and digits after it, and an exponent.
struct DecimalBody {
  int whole_count;
  char point; // the radix, or '\0' for none
  std::size_t zeros;
  int fraction_from;
  std::size_t fraction_count;
  char exponent[6];
  std::size_t exponent_size;
};

inline std::size_t size_of(const DecimalBody &body) {
  return static_cast<std::size_t>(body.whole_count == 0 ? 1
                                                        : body.whole_count) +
         (body.point != '\0' ? 1 : 0) + body.zeros + body.fraction_count +
         body.exponent_size;
}

// Writes p or e, its sign, and at least two digits (%a: one) of an
// exponent: of up to five, a long double's %La reaching p-16494.
inline std::size_t exponent_text(char *text, char letter, int exponent,
                                 std::size_t least) {
  std::size_t size = 0;
  text[size++] = letter;
  text[size++] = exponent < 0 ? '-' : '+';
  unsigned magnitude = exponent < 0 ? 0U - static_cast<unsigned>(exponent)
                                    : static_cast<unsigned>(exponent);
  char digits[5];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || count < least);
  while (count > 0) {
    text[size++] = digits[--count];
  }
  return size;
}

// The digits of a chunk, size of them (the first chunk's: no zeros in
// front), written backward from end.
inline void chunk_text(std::uint32_t value, int size, char *end) {
  if (size < kChunkDigits) {
    decimal_backward(value, end);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    end = pair_backward(value % 100, end);
    value /= 100;
  }
  end[-1] = static_cast<char>('0' + value);
}

// The count of digits made: the first chunk's, and nine a chunk after it.
inline int digits_made(const Digits &digits) {
  return digits.count == 0 ? 0
                           : digits.lead + kChunkDigits * (digits.count - 1);
}

// Where the digit at index (0 the first) lies: its chunk, the digits of the
// chunk before it, and the chunk's count of digits.
struct ChunkPlace {
  int chunk;
  int skip;
  int size;
};

inline ChunkPlace chunk_place(const Digits &digits, int index) {
  if (index < digits.lead) {
    return {0, index, digits.lead};
  }
  const int after = index - digits.lead;
  return {1 + after / kChunkDigits, after % kChunkDigits, kChunkDigits};
}

// The digits of index from on (0 the first), count of them: zeros past
// those made.
template <class Sink>
__attribute__((always_inline)) inline Step
put_digits(Sink &sink, char *&out, const char *rest, const Digits &digits,
           int from, std::size_t count) {
  const int made = digits_made(digits);
  int index = from;
  while (count > 0 && index < made) {
    const ChunkPlace place = chunk_place(digits, index);
    char text[kChunkDigits];
    chunk_text(digits.chunk[place.chunk], place.size, text + place.size);
    const std::size_t piece =
        std::min(count, static_cast<std::size_t>(place.size - place.skip));
    const Step step =
        put_float_piece(sink, out, rest, text + place.skip, piece);
    if (step != Step::kGoOn) {
      return step;
    }
    index += static_cast<int>(piece);
    count -= piece;
  }
  return fill_float(sink, out, rest, '0', count);
}

// A field's padding to its width around the prefix and the body, which
// body() puts.
template <class Sink, class Body>
__attribute__((always_inline)) inline Step
put_padded(Sink &sink, char *&out, const char *rest, std::size_t width,
           bool left, bool zeros, const FloatPrefix &prefix,
           std::size_t body_size, const Body &body) {
  const std::size_t size = prefix.size + body_size;
  const std::size_t pad = width > size ? width - size : 0;
  Step step = Step::kGoOn;
  if (!left && !zeros) {
    step = fill_float(sink, out, rest, ' ', pad);
  }
  if (step == Step::kGoOn) {
    step = put_float_piece(sink, out, rest, prefix.text, prefix.size);
  }
  if (step == Step::kGoOn && zeros && !left) {
    step = fill_float(sink, out, rest, '0', pad);
  }
  if (step == Step::kGoOn) {
    step = body();
  }
  if (step == Step::kGoOn && left) {
    step = fill_float(sink, out, rest, ' ', pad);
  }
  return step;
}

// %f: t digits after the point; %e: t digits after the first.
// The digits made, as the bodies read them: none (the value is or rounds
// to 0), or the first one's power of ten.
struct MadeDigits {
  bool none;
  int exponent;
};

inline DecimalBody fixed_body(MadeDigits digits, std::size_t t, bool alternate,
                              char radix) {
  DecimalBody body{};
  body.point = t > 0 || alternate ? radix : '\0';
  if (digits.none || digits.exponent < 0) {
    body.zeros =
        digits.none
            ? t
            : std::min(t, static_cast<std::size_t>(-digits.exponent - 1));
    body.fraction_count = t - body.zeros;
  } else {
    body.whole_count = digits.exponent + 1;
    body.fraction_from = digits.exponent + 1;
    body.fraction_count = t;
  }
  return body;
}

inline DecimalBody exponent_body(MadeDigits digits, std::size_t t,
                                 bool alternate, char radix, char letter) {
  DecimalBody body{};
  body.point = t > 0 || alternate ? radix : '\0';
  if (digits.none) {
    body.zeros = t;
  } else {
    body.whole_count = 1;
    body.fraction_from = 1;
    body.fraction_count = t;
  }
  body.exponent_size = exponent_text(body.exponent, letter,
                                     digits.none ? 0 : digits.exponent, 2);
  return body;
}

// The index of the last digit made that is not 0, or -1.
inline int last_nonzero_digit(const Digits &digits) {
  int chunk = digits.count - 1;
  while (chunk >= 0 && digits.chunk[chunk] == 0) {
    --chunk;
  }
  if (chunk < 0) {
    return -1;
  }
  std::uint32_t value = digits.chunk[chunk];
  int index =
      chunk == 0 ? digits.lead - 1 : digits.lead + kChunkDigits * chunk - 1;
  while (value % 10 == 0) {
    value /= 10;
    --index;
  }
  return index;
}

// The cut a conversion's precision asks: digits after the point for %f,
// significant ones for %e and %g, at most `most` of either.
inline Cut cut_of(const Directive &directive, int precision, int most_fixed,
                  int most_significant) {
  const char conversion = directive.conversion;
  Cut cut{conversion == 'f' || conversion == 'F',
          std::min(precision, most_fixed)};
  if (conversion == 'e' || conversion == 'E') {
    cut.count = std::min(precision, most_significant) + 1;
  } else if (conversion == 'g' || conversion == 'G') {
    cut.count = std::min(std::max(precision, 1), most_significant);
  }
  return cut;
}

// The body of %f %e %g from the digits made: carried, whether rounding
// carried them into a digit more, and last_nonzero() the index of the
// last one that is not 0.
template <class LastNonzero>
inline DecimalBody shaped_body(const Directive &directive, int precision,
                               MadeDigits digits, bool carried,
                               const LastNonzero &last_nonzero) {
  const char conversion = directive.conversion;
  const bool upper =
      conversion == 'F' || conversion == 'E' || conversion == 'G';
  const char letter = upper ? 'E' : 'e';
  const auto wanted = static_cast<std::size_t>(precision);
  if (conversion == 'f' || conversion == 'F') {
    return fixed_body(digits, wanted, directive.alternate, directive.radix);
  }
  if (conversion == 'e' || conversion == 'E') {
    return exponent_body(digits, wanted, directive.alternate, directive.radix,
                         letter);
  }
  // %g: P significant digits, as %f where the exponent X is below P and
  // at least -4, as %e otherwise; with no '#', without the zeros that end
  // the digits after the point, nor a point with none after it.
  const int significant = std::max(precision, 1);
  const int exponent = digits.none ? 0 : digits.exponent;
  const bool as_fixed = exponent < significant && exponent >= -4;
  std::size_t after = as_fixed
                          ? static_cast<std::size_t>(significant - 1 - exponent)
                          : static_cast<std::size_t>(significant - 1);
  if (!as_fixed && carried && exponent == significant &&
      kCarriedGKeepsFixedPrecision) {
    after = 0;
  }
  if (!directive.alternate) {
    const int last = last_nonzero();
    const int kept = as_fixed ? last - exponent : last;
    after = std::min(after, static_cast<std::size_t>(std::max(kept, 0)));
  }
  return as_fixed
             ? fixed_body(digits, after, directive.alternate, directive.radix)
             : exponent_body(digits, after, directive.alternate,
                             directive.radix, letter);
}

// %f %e %g of a finite value, its digits made on the way. Out of line, and
// the field's writing in line, as the compiler first had them: the other
// way round, once long double's field shared the writing, %e took a
// twentieth more.
__attribute__((noinline)) inline DecimalBody
decimal_body(std::uint64_t magnitude, bool negative, const Directive &directive,
             Digits &digits) {
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  const Cut cut =
      cut_of(directive, precision, kMostFixedDigits, kMostSignificantDigits);
  digits.count = 0;
  digits.lead = 1;
  digits.exponent = 0;
  digits.carried = false;
  if (magnitude != 0) {
    make_digits(magnitude, cut, negative, current_rounding(), digits);
  }
  return shaped_body(
      directive, precision, MadeDigits{digits.count == 0, digits.exponent},
      digits.carried, [&] { return last_nonzero_digit(digits); });
}

// A decimal body piece by piece: its whole part by put_whole() (where it
// has one), the digits after the point by put(from, count), and its point
// as the radix given, of radix_size bytes (null: the body's own).
template <class Sink, class PutWhole, class PutDigits>
__attribute__((always_inline)) inline Step
put_decimal_parts(Sink &sink, char *&out, const char *rest,
                  const DecimalBody &body, const PutWhole &put_whole,
                  const PutDigits &put, const char *radix,
                  std::size_t radix_size) {
  Step step = body.whole_count == 0 ? put_float_piece(sink, out, rest, "0", 1)
                                    : put_whole();
  if (step == Step::kGoOn && body.point != '\0') {
    step = radix == nullptr
               ? put_float_piece(sink, out, rest, &body.point, 1)
               : put_float_piece(sink, out, rest, radix, radix_size);
  }
  if (step == Step::kGoOn) {
    step = fill_float(sink, out, rest, '0', body.zeros);
  }
  if (step == Step::kGoOn) {
    step = put(body.fraction_from, body.fraction_count);
  }
  if (step == Step::kGoOn) {
    step = put_float_piece(sink, out, rest, body.exponent, body.exponent_size);
  }
  return step;
}

// A decimal body piece by piece, its digits put by put(from, count), which
// are asked for in order.
template <class Sink, class PutDigits>
__attribute__((always_inline)) inline Step
put_decimal_body(Sink &sink, char *&out, const char *rest,
                 const DecimalBody &body, const PutDigits &put) {
  return put_decimal_parts(
      sink, out, rest, body,
      [&] { return put(0, static_cast<std::size_t>(body.whole_count)); }, put,
      nullptr, 1);
}

// The digits of index from on (0 the first), count of them, at o: zeros
// past those made. A chunk wanted whole is made where it goes; one wanted
// in part, in a little room first. Gives the byte after them.
inline char *write_digits(char *o, const Digits &digits, int from,
                          std::size_t count) {
  const int made = digits_made(digits);
  int index = from;
  while (count > 0 && index < made) {
    const ChunkPlace place = chunk_place(digits, index);
    const std::size_t piece =
        std::min(count, static_cast<std::size_t>(place.size - place.skip));
    if (place.skip == 0 && piece == static_cast<std::size_t>(place.size)) {
      chunk_text(digits.chunk[place.chunk], place.size, o + place.size);
    } else {
      char text[16];
      chunk_text(digits.chunk[place.chunk], place.size, text + place.size);
      copy_short(o, text + place.skip, piece);
    }
    o += piece;
    index += static_cast<int>(piece);
    count -= piece;
  }
  if (count != 0) {
    fill_short(o, '0', count);
  }
  return o + count;
}

// The text of the digits made, where they are few, as the quick products
// make them (digits.cpp): each piece of the field is then a copy.
constexpr int kShortChunks = 3;

struct ShortText {
  char text[kShortChunks * kChunkDigits + 5]; // and room for copy_short's
  int made;
};

inline void short_text(const Digits &digits, ShortText &text) {
  text.made = 0;
  if (digits.count > 0) {
    chunk_text(digits.chunk[0], digits.lead, text.text + digits.lead);
    text.made = digits.lead;
    for (int c = 1; c < digits.count; ++c) {
      chunk_text(digits.chunk[c], kChunkDigits,
                 text.text + text.made + kChunkDigits);
      text.made += kChunkDigits;
    }
  }
}

// As write_digits, from that text.
inline char *copy_digits(char *o, const ShortText &text, int from,
                         std::size_t count) {
  const std::size_t have =
      from < text.made
          ? std::min(count, static_cast<std::size_t>(text.made - from))
          : 0;
  copy_short(o, text.text + from, have);
  if (count > have) {
    fill_short(o + have, '0', count - have);
  }
  return o + count;
}

// The digits of a decimal body at o.
template <class Digit>
inline char *write_body_digits(char *o, const DecimalBody &body,
                               const Digit &put) {
  if (body.whole_count == 0) {
    *o++ = '0';
  } else {
    o = put(o, 0, static_cast<std::size_t>(body.whole_count));
  }
  if (body.point != '\0') {
    *o++ = body.point;
  }
  if (body.zeros != 0) {
    fill_short(o, '0', body.zeros);
    o += body.zeros;
  }
  return put(o, body.fraction_from, body.fraction_count);
}

// A decimal field, whole, at o, which has room for it and its pad.
__attribute__((always_inline)) inline char *
write_decimal(char *o, std::size_t pad, bool left, bool zeros,
              const FloatPrefix &prefix, const DecimalBody &body,
              const Digits &digits) {
  if (pad != 0 && !left && !zeros) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  for (std::size_t i = 0; i < prefix.size; ++i) {
    *o++ = prefix.text[i];
  }
  if (pad != 0 && zeros && !left) {
    fill_short(o, '0', pad);
    o += pad;
  }
  if (digits.count <= kShortChunks) {
    ShortText text;
    short_text(digits, text);
    o = write_body_digits(o, body, [&](char *at, int from, std::size_t count) {
      return copy_digits(at, text, from, count);
    });
  } else {
    o = write_body_digits(o, body, [&](char *at, int from, std::size_t count) {
      return write_digits(at, digits, from, count);
    });
  }
  for (std::size_t i = 0; i < body.exponent_size; ++i) {
    *o++ = body.exponent[i];
  }
  if (pad != 0 && left) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  return o;
}

// The most digits after the point short_fraction makes: 10^19 < 2^64.
constexpr std::size_t kMostShortFraction = 19;

// Whether a finite value has 63 bits or fewer below the point (a normal
// one is then at least 2^-11); then its whole part, and the
// first `count` digits of its fraction as a number, rounded in the current
// mode. Those digits are one product of the bits below the point by
// 10^count, over 2^bits, exact: what lies below them is the product's rest.
// Out of line: inline, it made %f of whole numbers a fifteenth slower.
__attribute__((noinline)) inline bool
short_fraction(std::uint64_t magnitude, bool negative, std::size_t count,
               std::uint64_t &whole, std::uint64_t &fraction) {
  const Binary value = binary_of(magnitude);
  if (value.exponent >= 0 || value.exponent < -63 ||
      count > kMostShortFraction) {
    return false;
  }
  const int bits = -value.exponent;
  const std::uint64_t below = (std::uint64_t{1} << bits) - 1;
  whole = value.mantissa >> bits;
  const Wide product = multiply(value.mantissa & below, kPowersOfTen[count]);
  fraction = product.high << (64 - bits) | product.low >> bits;
  const std::uint64_t rest = product.low & below;
  if (rest == 0) {
    return true;
  }
  const std::uint64_t half = std::uint64_t{1} << (bits - 1);
  const Rest kind = rest < half    ? Rest::kBelowHalf
                    : rest == half ? Rest::kHalf
                                   : Rest::kAboveHalf;
  const bool odd = ((count > 0 ? fraction : whole) & 1) != 0;
  if (rounds_up(kind, odd, negative, current_rounding()) &&
      ++fraction == kPowersOfTen[count]) {
    fraction = 0;
    ++whole;
  }
  return true;
}

// %f of a whole number below 2^64 (whole_number), or of a value with a
// short fraction (short_fraction): its digits, the point and those after
// it, straight into the room where they fit, with no digits made first.
// Gives false, having written nothing, otherwise.
inline bool write_quick_fixed(char *&out, std::size_t room, std::size_t width,
                              bool left, const Directive &directive,
                              const FloatPrefix &prefix,
                              std::uint64_t magnitude, bool negative) {
  const auto after = static_cast<std::size_t>(
      directive.precision < 0 ? 6 : directive.precision);
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  if (magnitude != 0 && !whole_number(magnitude, whole) &&
      !short_fraction(magnitude, negative, after, whole, fraction)) {
    return false;
  }
  const std::size_t digits = decimal_count(whole);
  const bool point = after > 0 || directive.alternate;
  const std::size_t size = prefix.size + digits + (point ? 1 : 0) + after;
  const std::size_t pad = width > size ? width - size : 0;
  if (size + pad > room) {
    return false;
  }
  char *o = out;
  if (pad != 0 && !left && !directive.zero) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  for (std::size_t i = 0; i < prefix.size; ++i) {
    *o++ = prefix.text[i];
  }
  if (pad != 0 && directive.zero && !left) {
    fill_short(o, '0', pad);
    o += pad;
  }
  o += digits;
  decimal_backward(whole, o);
  if (point) {
    *o++ = directive.radix;
  }
  if (fraction == 0) {
    fill_short(o, '0', after);
  } else {
    // `after` digits, leading zeros and all: a pair at a time.
    char *end = o + after;
    for (std::size_t pending = after; pending >= 2; pending -= 2) {
      end = pair_backward(static_cast<std::uint32_t>(fraction % 100), end);
      fraction /= 100;
    }
    if (end != o) {
      *--end = static_cast<char>('0' + fraction);
    }
  }
  o += after;
  if (pad != 0 && left) {
    fill_short(o, ' ', pad);
    o += pad;
  }
  out = o;
  return true;
}

// %a: the first hexadecimal digit, the point and up to 13 digits after it,
// the zeros a longer precision asks, and the binary exponent.
constexpr int kHexDigits = 13;

struct HexBody {
  char text[16];
  std::size_t text_size;
  std::size_t zeros;
  char exponent[8];
  std::size_t exponent_size;
};

// A value's hexadecimal digits: the first at bit 52.
struct HexDigits {
  std::uint64_t mantissa;
  int exponent;
};

inline HexDigits hex_digits_of(std::uint64_t magnitude) {
  constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t fraction = magnitude & kFractionMask;
  const int biased = static_cast<int>(magnitude >> 52);
  if (biased != 0) {
    return {fraction | std::uint64_t{1} << 52, biased - 1023};
  }
  if (fraction == 0) {
    return {0, 0};
  }
  if (kNormalHexSubnormals) {
    const int shift = __builtin_clzll(fraction) - 11;
    return {fraction << shift, -1022 - shift};
  }
  return {fraction, -1022};
}

// Rounds the digits to count after the first.
inline void round_hex(HexDigits &digits, int count, bool negative) {
  const int dropped = 4 * (kHexDigits - count);
  const std::uint64_t below =
      digits.mantissa & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  Rest rest = below < half ? Rest::kBelowHalf : Rest::kAboveHalf;
  if (below == 0 || below == half) {
    rest = below == 0 ? Rest::kZero : Rest::kHalf;
  }
  std::uint64_t kept = digits.mantissa >> dropped;
  if (rounds_up(rest, (kept & 1) != 0, negative, current_rounding())) {
    ++kept;
  }
  digits.mantissa = kept << dropped;
}

__attribute__((noinline)) inline HexBody
hex_body(std::uint64_t magnitude, bool negative, const Directive &directive) {
  const bool upper = directive.conversion == 'A';
  const char *const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  HexDigits digits = hex_digits_of(magnitude);
  std::uint64_t &mantissa = digits.mantissa;
  int count = kHexDigits;
  HexBody body{};
  if (directive.precision < 0) {
    while (count > 0 && (mantissa >> (4 * (kHexDigits - count)) & 15) == 0) {
      --count;
    }
  } else if (directive.precision < kHexDigits) {
    count = directive.precision;
    round_hex(digits, count, negative);
  } else {
    body.zeros = static_cast<std::size_t>(directive.precision - kHexDigits);
  }
  // The first digit: 1, or 0 for zero and a subnormal written as itself,
  // or 2 where rounding carried into it.
  body.text[body.text_size++] = set[mantissa >> 52];
  if (count > 0 || directive.alternate) {
    body.text[body.text_size++] = directive.radix;
  }
  for (int i = 0; i < count; ++i) {
    body.text[body.text_size++] = set[mantissa >> (48 - 4 * i) & 15];
  }
  body.exponent_size =
      exponent_text(body.exponent, upper ? 'P' : 'p', digits.exponent, 1);
  return body;
}

// %a's field from its body (a double's HexBody, a long double's
// LongHexBody): "0x", the first digit, the point and the digits after it,
// the zeros a longer precision asks, and the exponent; with a radix, the
// point (the body's second byte) written as that text, whose bytes the
// width counts.
template <class Sink, class Body>
Step put_hex_field(Sink &sink, char *&out, const char *rest,
                   const Directive &directive, std::size_t width, bool left,
                   FloatPrefix prefix, const Body &body,
                   const char *radix = nullptr, std::size_t radix_size = 1) {
  prefix.text[prefix.size++] = '0';
  prefix.text[prefix.size++] = directive.conversion == 'A' ? 'X' : 'x';
  const bool own_radix = radix != nullptr && body.text_size > 1;
  const std::size_t size = body.text_size + body.zeros + body.exponent_size +
                           (own_radix ? radix_size - 1 : 0);
  return put_padded(
      sink, out, rest, width, left, directive.zero, prefix, size, [&] {
        Step step = put_float_piece(sink, out, rest, body.text,
                                    own_radix ? 1 : body.text_size);
        if (step == Step::kGoOn && own_radix) {
          step = put_float_piece(sink, out, rest, radix, radix_size);
        }
        if (step == Step::kGoOn && own_radix) {
          step = put_float_piece(sink, out, rest, body.text + 2,
                                 body.text_size - 2);
        }
        if (step == Step::kGoOn) {
          step = fill_float(sink, out, rest, '0', body.zeros);
        }
        if (step == Step::kGoOn) {
          step = put_float_piece(sink, out, rest, body.exponent,
                                 body.exponent_size);
        }
        return step;
      });
}

template <class Sink>
__attribute__((noinline)) Step
put_hex(Sink &sink, char *&out, const char *rest, const Directive &directive,
        std::size_t width, bool left, FloatPrefix prefix,
        std::uint64_t magnitude, bool negative) {
  return put_hex_field(sink, out, rest, directive, width, left, prefix,
                       hex_body(magnitude, negative, directive));
}

// A decimal field of digits made. Most fields fit the room whole: written
// there at once, not piece by piece through the sink.
template <class Sink>
__attribute__((always_inline)) inline Step
put_decimal_field(Sink &sink, char *&out, const char *rest, std::size_t width,
                  bool left, bool zeros, const FloatPrefix &prefix,
                  const DecimalBody &body, const Digits &digits) {
  const std::size_t size = prefix.size + size_of(body);
  const std::size_t pad = width > size ? width - size : 0;
  if (size + pad <= static_cast<std::size_t>(sink.end() - out)) {
    out = write_decimal(out, pad, left, zeros, prefix, body, digits);
    return Step::kGoOn;
  }
  return put_padded(
      sink, out, rest, width, left, zeros, prefix, size_of(body), [&] {
        return put_decimal_body(
            sink, out, rest, body, [&](int from, std::size_t count) {
              return put_digits(sink, out, rest, digits, from, count);
            });
      });
}

// The field of a double, its width and precision (negative: none) already
// taken from the argument list where they come from it.
template <class Sink>
__attribute__((noinline)) Step
put_floating(Sink &sink, char *&out, const char *rest,
             const Directive &directive, std::size_t width, bool left,
             double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63 != 0;
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const char conversion = directive.conversion;
  const bool upper = conversion == 'F' || conversion == 'E' ||
                     conversion == 'G' || conversion == 'A';
  FloatPrefix prefix{};
  add_sign(prefix, negative, directive);
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7ff} << 52;
  if (magnitude >= kInfinity) {
    const char *text = magnitude == kInfinity ? "inf" : "nan";
    if (upper) {
      text = magnitude == kInfinity ? "INF" : "NAN";
    }
    return put_padded(sink, out, rest, width, left, false, prefix, 3, [&] {
      return put_float_piece(sink, out, rest, text, 3);
    });
  }
  if (conversion == 'a' || conversion == 'A') {
    return put_hex(sink, out, rest, directive, width, left, prefix, magnitude,
                   negative);
  }
  if ((conversion == 'f' || conversion == 'F') &&
      write_quick_fixed(out, static_cast<std::size_t>(sink.end() - out), width,
                        left, directive, prefix, magnitude, negative)) {
    return Step::kGoOn;
  }
  Digits digits;
  const DecimalBody body = decimal_body(magnitude, negative, directive, digits);
  return put_decimal_field(sink, out, rest, width, left, directive.zero, prefix,
                           body, digits);
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_FLOATING_H
