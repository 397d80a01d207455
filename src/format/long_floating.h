// SPDX-License-Identifier: MIT
// The field of a long double (%Lf %Le %Lg %La and their capitals), put as
// a double's is (floating.h), its decimal digits streamed from the exact
// expansion (long_digits.h): the field's room holds a chunk of them at a
// time, whatever the precision. Where long double is a double, the
// double's field.
#ifndef TAV_SRC_FORMAT_LONG_FLOATING_H
#define TAV_SRC_FORMAT_LONG_FLOATING_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "format/floating.h"
#include "format/localized.h"
#include "format/long_digits.h"
#include "format/long_double.h"

namespace tav::format {

// No expansion has more digits than these: past them a cut adds zeros.
constexpr int kMostLongDigits = 20000;

// The digits of an expansion once rounded, in order, a chunk at a time:
// those of the first chunks from the rounding's pass, where they are all
// the cut keeps, and otherwise from a second pass.
class RoundedDigits {
public:
  RoundedDigits(Expansion &expansion, const LongRounding &rounding)
      : expansion_(expansion), rounding_(rounding),
        end_(rounding.one ? 1 : rounding.copied + (rounding.up ? 1 : 0)),
        again_(!rounding.one && end_ > 0 &&
               chunk_of(rounding.lead, end_ - 1) >= rounding.held_count) {
    if (again_) {
      expansion_.rewind();
    }
  }

  // The digits from the next on, count of them: zeros past those kept.
  template <class Sink>
  Step put(Sink &sink, char *&out, const char *rest, std::size_t count) {
    while (count > 0 && next_ < end_) {
      if (rounding_.one) {
        ++next_;
        --count;
        const Step step = put_float_piece(sink, out, rest, "1", 1);
        if (step != Step::kGoOn) {
          return step;
        }
        continue;
      }
      const int chunk = chunk_of(rounding_.lead, next_);
      while (chunk_ < chunk) {
        load();
      }
      const auto piece = std::min(
          count,
          static_cast<std::size_t>(std::min(from_ + size_, end_) - next_));
      const Step step =
          put_float_piece(sink, out, rest, text_ + (next_ - from_), piece);
      if (step != Step::kGoOn) {
        return step;
      }
      next_ += static_cast<int>(piece);
      count -= piece;
    }
    next_ += static_cast<int>(count);
    return fill_float(sink, out, rest, '0', count);
  }

private:
  // The next chunk's text, and its digit that goes up where it has it.
  void load() {
    ++chunk_;
    from_ = chunk_ == 0 ? 0 : from_ + size_;
    size_ = chunk_ == 0 ? rounding_.lead : kChunkDigits;
    const std::uint32_t value =
        again_ ? expansion_.next() : rounding_.held[chunk_];
    chunk_text(value, size_, text_ + size_);
    const int up = rounding_.copied - from_;
    if (rounding_.up && up >= 0 && up < size_) {
      ++text_[up];
    }
  }

  Expansion &expansion_;
  const LongRounding &rounding_;
  int end_;    // the digits before the zeros
  bool again_; // read from a second pass
  int next_ = 0;
  int chunk_ = -1;
  int from_ = 0;
  int size_ = 0;
  char text_[kChunkDigits] = {};
};

// %La: the first digit, the point and the digits after it, rounded to the
// precision.
struct LongHexBody {
  char text[32];
  std::size_t text_size;
  std::size_t zeros;
  char exponent[8];
  std::size_t exponent_size;
};

// The nibble at index (0 the first) of high:low.
inline unsigned nibble_of(const LongHex &digits, int index) {
  const std::uint64_t word = index < 16 ? digits.high : digits.low;
  return static_cast<unsigned>(word >> (60 - 4 * (index % 16)) & 15);
}

// Keeps the first `count` digits after the first, rounded in the mode.
inline void round_long_hex(LongHex &digits, int count, bool negative) {
  const int kept = 4 * count; // bits of high:low
  std::uint64_t top;          // what is dropped, from its top bit
  std::uint64_t bottom;
  if (kept == 0) {
    top = digits.high;
    bottom = digits.low;
  } else if (kept < 64) {
    top = digits.high << kept | digits.low >> (64 - kept);
    bottom = digits.low << kept;
  } else {
    top = kept == 64 ? digits.low : digits.low << (kept - 64);
    bottom = 0;
  }
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  Rest rest = top >= kHalf ? Rest::kAboveHalf : Rest::kBelowHalf;
  if (bottom == 0 && (top == 0 || top == kHalf)) {
    rest = top == 0 ? Rest::kZero : Rest::kHalf;
  }
  const unsigned last = count == 0 ? digits.lead : nibble_of(digits, count - 1);
  // Clear what is dropped, then add one in the last place kept.
  if (kept == 0) {
    digits.high = 0;
    digits.low = 0;
  } else if (kept < 64) {
    digits.high &= ~(~std::uint64_t{0} >> kept);
    digits.low = 0;
  } else if (kept < 128) {
    digits.low &= ~(~std::uint64_t{0} >> (kept - 64));
  }
  if (!rounds_up(rest, (last & 1) != 0, negative, current_rounding())) {
    return;
  }
  bool carry = kept == 0;
  if (kept > 64) {
    const std::uint64_t unit = std::uint64_t{1} << (128 - kept);
    digits.low += unit;
    carry = digits.low < unit && ++digits.high == 0;
  } else if (kept > 0) {
    const std::uint64_t unit = std::uint64_t{1} << (64 - kept);
    digits.high += unit;
    carry = digits.high < unit;
  }
  if (carry && ++digits.lead == 16) {
    // x87's first digit as stored, past f: 0x1p+4 for 0xf.8p+0.
    digits.lead = 1;
    digits.exponent += 4;
  }
}

__attribute__((noinline)) inline LongHexBody
long_hex_body(LongHex digits, bool negative, const Directive &directive) {
  const bool upper = directive.conversion == 'A';
  const char *const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const int precision = directive.precision;
  int count = digits.nibbles;
  LongHexBody body{};
  if (precision >= 0 && precision < std::min(count, kLongHexRoundsBelow)) {
    count = precision;
    round_long_hex(digits, count, negative);
  } else {
    // Every digit the value has, and zeros to the precision.
    while (count > 0 && nibble_of(digits, count - 1) == 0) {
      --count;
    }
    body.zeros = static_cast<std::size_t>(std::max(precision - count, 0));
  }
  body.text[body.text_size++] = set[digits.lead];
  if (count > 0 || body.zeros > 0 || directive.alternate) {
    body.text[body.text_size++] = directive.radix;
  }
  for (int i = 0; i < count; ++i) {
    body.text[body.text_size++] = set[nibble_of(digits, i)];
  }
  body.exponent_size =
      exponent_text(body.exponent, upper ? 'P' : 'p', digits.exponent, 1);
  return body;
}

template <class Sink>
__attribute__((noinline)) Step
put_long_hex(Sink &sink, char *&out, const char *rest,
             const Directive &directive, std::size_t width, bool left,
             const FloatPrefix &prefix, const LongParts &parts) {
  return put_hex_field(sink, out, rest, directive, width, left, prefix,
                       long_hex_body(parts.hex, parts.negative, directive));
}

// %Lf %Le %Lg of a finite, nonzero value from its exact expansion: the
// cuts the quick product leaves open, and those of many digits.
template <class Sink>
__attribute__((noinline)) Step
put_long_exact(Sink &sink, char *&out, const char *rest,
               const Directive &directive, std::size_t width, bool left,
               const FloatPrefix &prefix, const LongParts &parts, Cut cut,
               int precision, const Localized *localized) {
  Expansion expansion(parts.decimal);
  LongRounding rounding;
  round_long_digits(expansion, cut, parts.negative, current_rounding(),
                    rounding);
  const DecimalBody body = shaped_body(
      directive, precision, MadeDigits{rounding.none, rounding.exponent},
      rounding.carried, [&] { return rounding.last_nonzero; });
  RoundedDigits digits(expansion, rounding);
  const auto put_rounded = [&](int /*from*/, std::size_t count) {
    return digits.put(sink, out, rest, count);
  };
  if (localized != nullptr) {
    return put_localized_decimal(sink, out, rest, width, left, directive.zero,
                                 prefix, body, *localized, put_rounded);
  }
  return put_padded(
      sink, out, rest, width, left, directive.zero, prefix, size_of(body),
      [&] { return put_decimal_body(sink, out, rest, body, put_rounded); });
}

// %Lf %Le %Lg of a finite, nonzero value from the quick product, where it
// settles the digits: false, with nothing written, where it does not.
template <class Sink>
__attribute__((noinline)) bool
put_long_quick(Sink &sink, char *&out, const char *rest,
               const Directive &directive, std::size_t width, bool left,
               const FloatPrefix &prefix, const LongParts &parts, Cut cut,
               int precision, const Localized *localized, Step &step) {
  Digits digits;
  if (!quick_long_digits(parts.decimal, cut, parts.negative, current_rounding(),
                         digits)) {
    return false;
  }
  const DecimalBody body = shaped_body(
      directive, precision, MadeDigits{digits.count == 0, digits.exponent},
      digits.carried, [&] { return last_nonzero_digit(digits); });
  if (localized != nullptr) {
    step = put_localized_decimal(
        sink, out, rest, width, left, directive.zero, prefix, body, *localized,
        [&](int from, std::size_t count) {
          return put_digits(sink, out, rest, digits, from, count);
        });
    return true;
  }
  step = put_decimal_field(sink, out, rest, width, left, directive.zero, prefix,
                           body, digits);
  return true;
}

// %Lf %Le %Lg of a finite, nonzero value, in the locale's way where
// localized is not null: the quick product's frame and the expansion's
// are each other's, never both on the stack.
template <class Sink>
Step put_long_decimal(Sink &sink, char *&out, const char *rest,
                      const Directive &directive, std::size_t width, bool left,
                      const FloatPrefix &prefix, const LongParts &parts,
                      const Localized *localized = nullptr) {
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  const Cut cut =
      cut_of(directive, precision, kMostLongDigits, kMostLongDigits);
  Step step;
  if (put_long_quick(sink, out, rest, directive, width, left, prefix, parts,
                     cut, precision, localized, step)) {
    return step;
  }
  return put_long_exact(sink, out, rest, directive, width, left, prefix, parts,
                        cut, precision, localized);
}

// Zero, the infinities and NaNs as the double of the same sign, whose
// field is theirs.
inline double same_double(const LongParts &parts) {
  double same = NAN;
  if (parts.kind != LongKind::kNan) {
    same = parts.kind == LongKind::kZero ? 0.0 : HUGE_VAL;
  }
  return parts.negative ? -same : same;
}

// The field of a long double, its width and precision already taken.
template <class Sink>
__attribute__((noinline)) Step
put_long_floating(Sink &sink, char *&out, const char *rest,
                  const Directive &directive, std::size_t width, bool left,
                  long double value) {
  if constexpr (kLongIsDouble) {
    return put_floating(sink, out, rest, directive, width, left,
                        static_cast<double>(value));
  } else {
    const LongParts parts = long_parts(value);
    if (parts.kind != LongKind::kFinite) {
      return put_floating(sink, out, rest, directive, width, left,
                          same_double(parts));
    }
    FloatPrefix prefix{};
    add_sign(prefix, parts.negative, directive);
    if (directive.conversion == 'a' || directive.conversion == 'A') {
      return put_long_hex(sink, out, rest, directive, width, left, prefix,
                          parts);
    }
    return put_long_decimal(sink, out, rest, directive, width, left, prefix,
                            parts);
  }
}

// A long double's field in the locale's way (localized.h).
template <class Sink>
Step put_localized_long(Sink &sink, char *&out, const char *rest,
                        const Directive &directive, std::size_t width,
                        bool left, long double value,
                        const Localized &localized) {
  if constexpr (kLongIsDouble) {
    return put_localized_double(sink, out, rest, directive, width, left,
                                static_cast<double>(value), localized);
  } else {
    const LongParts parts = long_parts(value);
    if (parts.kind != LongKind::kFinite) {
      return put_localized_double(sink, out, rest, directive, width, left,
                                  same_double(parts), localized);
    }
    FloatPrefix prefix{};
    add_sign(prefix, parts.negative, directive);
    if (directive.conversion == 'a' || directive.conversion == 'A') {
      return put_hex_field(sink, out, rest, directive, width, left, prefix,
                           long_hex_body(parts.hex, parts.negative, directive),
                           localized.radix, localized.radix_size);
    }
    return put_long_decimal(sink, out, rest, directive, width, left, prefix,
                            parts, &localized);
  }
}

// A floating-point conversion in the locale's way, a double or a long
// double, its width, precision and value taken here. Out of line: one
// copy for every sink.
template <class Sink>
__attribute__((noinline)) Step
put_localized_argument(Sink &sink, char *&out, const char *rest,
                       Directive &directive, va_list *args) {
  std::size_t width;
  bool left;
  take_star_arguments(directive, args, width, left);
  const Localized localized = localized_of(directive);
  directive.radix = '.'; // where the bodies mark the point
  if (directive.length == Length::kLongDouble) {
    return put_localized_long(sink, out, rest, directive, width, left,
                              va_arg(*args, long double), localized);
  }
  return put_localized_double(sink, out, rest, directive, width, left,
                              va_arg(*args, double), localized);
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_LONG_FLOATING_H
