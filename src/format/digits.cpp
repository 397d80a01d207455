// SPDX-License-Identifier: MIT
// A double's digits up to 17 significant ones (%e, %g, and %f of values
// up to 10^19 at a precision): the value times a power of ten to 128 bits,
// whose 192-bit product gives the digits and what lies past them, unless
// the product's error could cross a rounding boundary, which is settled
// from the exact expansion instead (exact_digits.cpp).
#include <cstdint>

#include "format/digits.h"
#include "format/powers_of_five.h"
#include "format/scaled.h"
#include "format/wide.h"

namespace tav::format {
namespace {

constexpr int kMostQuickDigits = 17;

// 5^0 to 5^27: 5^27 < 2^63.
constexpr Powers<5, kPowerStep> kFives = powers_of<5, kPowerStep>();

// power_of_five() itself, in line in scale(): the call took a twentieth
// of %e of random values.
Power power_of(int q) {
  const PowerOfFive *base;
  int extra;
  if (q >= 0) {
    base = &kPowersOfFive[q / kPowerStep];
    extra = q % kPowerStep;
  } else {
    const int step = (kPowerStep - 1 - q) / kPowerStep;
    base = &kInversePowersOfFive[step - 1];
    extra = kPowerStep * step + q;
  }
  // 5^0 to 5^55 fit 128 bits, and so are whole in the table's rows and
  // their products.
  const bool exact = q >= 0 && q <= 2 * kPowerStep - 1;
  if (extra == 0) {
    return {base->high, base->low, base->binary, exact};
  }
  const Wide low = multiply(base->low, kFives.value[extra]);
  const Wide high = multiply(base->high, kFives.value[extra]);
  std::uint64_t middle = low.high + high.low;
  std::uint64_t top = high.high + (middle < low.high ? 1 : 0);
  const int shift = __builtin_clzll(top);
  if (shift != 0) {
    top = top << shift | middle >> (64 - shift);
    middle = middle << shift | low.low >> (64 - shift);
  }
  return {top, middle, base->binary + 64 - shift, exact};
}

// scale() where 5^q fits a word: mantissa * 5^q is exact in 128 bits, so
// the whole part and the rest are exact too, from one product; false
// where the whole part does not fit a word.
bool scale_exactly(std::uint64_t mantissa, int exponent, int q,
                   std::uint64_t &whole, Rest &rest) {
  const Wide product = multiply(mantissa, kFives.value[q]);
  const int point = -(exponent + q);
  if (point <= 0) {
    // A whole number: the product times 2^-point.
    const int shift = -point;
    if (product.high != 0 || shift >= 64 ||
        (shift != 0 && product.low >> (64 - shift) != 0)) {
      return false;
    }
    whole = product.low << shift;
    rest = Rest::kZero;
    return true;
  }
  if (point >= 128) {
    // Below 2^127 times 2^-128: less than a half, and not zero.
    whole = 0;
    rest = Rest::kBelowHalf;
    return true;
  }
  // What lies below the point, as a word and whether any bit under it is
  // set, beside the half, the word's top bit once shifted up.
  std::uint64_t below;
  bool more;
  if (point < 64) {
    if (product.high >> point != 0) {
      return false;
    }
    whole = product.low >> point | product.high << (64 - point);
    below = product.low << (64 - point);
    more = false;
  } else {
    const int shift = point - 64;
    whole = product.high >> shift;
    below = shift == 0 ? product.low
                       : product.high << (64 - shift) | product.low >> shift;
    more = shift != 0 && product.low << (64 - shift) != 0;
  }
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (below == kHalf && !more) {
    rest = Rest::kHalf;
  } else if (below == 0 && !more) {
    rest = Rest::kZero;
  } else {
    rest = below >= kHalf ? Rest::kAboveHalf : Rest::kBelowHalf;
  }
  return true;
}

// The whole part of mantissa * 2^exponent * 10^q (mantissa with its top
// bit set), and what lies past it; false where the product cannot tell.
bool scale(std::uint64_t mantissa, int exponent, int q, std::uint64_t &whole,
           Rest &rest) {
  if (q >= 0 && q < kPowerStep) {
    return scale_exactly(mantissa, exponent, q, whole, rest);
  }
  const Power power = power_of(q);
  const Wide low = multiply(mantissa, power.low);
  const Wide high = multiply(mantissa, power.high);
  Number product{{low.low, low.high + high.low, 0, 0}};
  product.word[2] = high.high + (product.word[1] < low.high ? 1 : 0);
  const int point = -(power.binary + exponent + q);
  if (point < 128) {
    return false; // the whole part may not fit a word
  }
  // The product is below 2^192, and its error below 2^66.
  if (point > 193) {
    whole = 0;
    rest = Rest::kBelowHalf;
    return true;
  }
  whole = bits_from(product, point);
  const int half = point - 1;
  const bool above = bit_of(product, half);
  const bool on_boundary = zero_below(product, half);
  if (power.exact) {
    rest = rest_below(product, point);
    return true;
  }
  // The value lies in [product, product + 3 * mantissa): that span must
  // hold no boundary of a half.
  Number end = product;
  end.word[0] += ~std::uint64_t{0};
  const std::uint64_t carry = end.word[0] < product.word[0] ? 1 : 0;
  end.word[1] += 3 + carry;
  const std::uint64_t carry2 = end.word[1] < product.word[1] ? 1 : 0;
  end.word[2] += carry2;
  end.word[3] += end.word[2] < product.word[2] ? 1 : 0;
  if (on_boundary || !same_from(end, product, half)) {
    return false;
  }
  rest = above ? Rest::kAboveHalf : Rest::kBelowHalf;
  return true;
}

int floor_log10_of_power_of_two(int exponent) {
  // log10(2) is 78913 / 2^18 near enough for every double's exponent.
  const int product = exponent * 78913;
  return product >= 0 ? product / (1 << 18)
                      : -((-product + (1 << 18) - 1) / (1 << 18));
}

// A whole number's digits need no product and, where they are no more
// than the cut keeps, no rounding. Gives false for any other value.
bool whole_digits(std::uint64_t magnitude, Cut cut, Digits &digits) {
  std::uint64_t whole;
  if (!whole_number(magnitude, whole)) {
    return false;
  }
  const int count = digit_count(whole);
  if (!cut.fixed && count > cut.count) {
    return false;
  }
  set_digits(digits, whole, count - 1);
  return true;
}

struct Normal {
  std::uint64_t mantissa; // top bit set
  int exponent;
};

Normal normal_of(std::uint64_t magnitude) {
  const Binary value = binary_of(magnitude);
  const int shift = __builtin_clzll(value.mantissa);
  return {value.mantissa << shift, value.exponent - shift};
}

bool quick_significant(std::uint64_t magnitude, int count, bool negative,
                       Rounding mode, Digits &digits) {
  const Normal value = normal_of(magnitude);
  const int exponent = floor_log10_of_power_of_two(value.exponent + 63);
  const int q = count - 1 - exponent;
  std::uint64_t whole;
  Rest rest;
  if (q < kSmallestPower || q > kLargestPower ||
      !scale(value.mantissa, value.exponent, q, whole, rest)) {
    return false;
  }
  return settle_significant(whole, rest, count, exponent, negative, mode,
                            digits);
}

bool quick_fixed(std::uint64_t magnitude, int count, bool negative,
                 Rounding mode, Digits &digits) {
  const Normal value = normal_of(magnitude);
  std::uint64_t whole;
  Rest rest;
  if (count > kLargestPower ||
      !scale(value.mantissa, value.exponent, count, whole, rest) ||
      whole >= kPowersOfTen[19]) {
    return false;
  }
  if (rounds_up(rest, whole % 2 != 0, negative, mode)) {
    ++whole;
  }
  if (whole == 0) {
    digits.count = 0;
  } else {
    set_digits(digits, whole, digit_count(whole) - 1 - count);
  }
  return true;
}

} // namespace

void set_digits(Digits &digits, std::uint64_t value, int exponent) {
  digits.exponent = exponent;
  digits.carried = false;
  if (value < kChunkBase) {
    digits.chunk[0] = static_cast<std::uint32_t>(value);
    digits.count = 1;
  } else {
    const auto top = static_cast<std::uint32_t>(value / kPowersOfTen[18]);
    const auto middle =
        static_cast<std::uint32_t>(value / kChunkBase % kChunkBase);
    digits.count = 0;
    if (top != 0) {
      digits.chunk[digits.count++] = top;
    }
    digits.chunk[digits.count++] = middle;
    digits.chunk[digits.count++] =
        static_cast<std::uint32_t>(value % kChunkBase);
  }
  digits.lead = digit_count(digits.chunk[0]);
}

Power power_of_five(int q) { return power_of(q); }

void make_digits(std::uint64_t magnitude, Cut cut, bool negative, Rounding mode,
                 Digits &digits) {
  if (whole_digits(magnitude, cut, digits)) {
    return;
  }
  const bool made =
      cut.fixed
          ? quick_fixed(magnitude, cut.count, negative, mode, digits)
          : cut.count <= kMostQuickDigits &&
                quick_significant(magnitude, cut.count, negative, mode, digits);
  if (!made) {
    make_exact_digits(magnitude, cut, negative, mode, digits);
  }
}

} // namespace tav::format
