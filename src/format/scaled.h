// SPDX-License-Identifier: MIT
// A value times a power of ten, in the 256 bits of a product: the powers of
// five to 128 bits, and what a product's bits tell of its whole part and
// what lies past it. Shared by the quick digits of a double (digits.cpp)
// and of a long double (long_digits.cpp).
#ifndef TAV_SRC_FORMAT_SCALED_H
#define TAV_SRC_FORMAT_SCALED_H

#include <cstdint>

#include "format/digits.h"
#include "format/wide.h"

namespace tav::format {

// 5^q to 128 bits: 5^q lies in [high:low, high:low + 3) * 2^binary, or is
// it exactly where exact.
struct Power {
  std::uint64_t high;
  std::uint64_t low;
  int binary;
  bool exact;
};

// For q from kSmallestPower to kLargestPower (powers_of_five.h).
Power power_of_five(int q);

// A 256-bit number, least significant word first.
struct Number {
  std::uint64_t word[4];
};

inline bool bit_of(const Number &number, int index) {
  return (number.word[index / 64] >> index % 64 & 1) != 0;
}

// Whether every bit below index is 0.
inline bool zero_below(const Number &number, int index) {
  for (int i = 0; i < index / 64; ++i) {
    if (number.word[i] != 0) {
      return false;
    }
  }
  const int bit = index % 64;
  return bit == 0 ||
         (number.word[index / 64] & ((std::uint64_t{1} << bit) - 1)) == 0;
}

// The bits from index up, which fit a word.
inline std::uint64_t bits_from(const Number &number, int index) {
  const int at = index / 64;
  const int bit = index % 64;
  const std::uint64_t next =
      at + 1 < 4 && bit != 0 ? number.word[at + 1] << (64 - bit) : 0;
  return number.word[at] >> bit | next;
}

// Whether the bits from index up are the same in both.
inline bool same_from(const Number &a, const Number &b, int index) {
  for (int i = 3; i > index / 64; --i) {
    if (a.word[i] != b.word[i]) {
      return false;
    }
  }
  return a.word[index / 64] >> index % 64 == b.word[index / 64] >> index % 64;
}

// What lies below bit index of a number, in units of that bit's double.
inline Rest rest_below(const Number &number, int index) {
  const int half = index - 1;
  const bool above = bit_of(number, half);
  const bool on_boundary = zero_below(number, half);
  return above ? (on_boundary ? Rest::kHalf : Rest::kAboveHalf)
               : (on_boundary ? Rest::kZero : Rest::kBelowHalf);
}

// a * b, of 128 bits each (high:low), to 256.
inline Number multiply_wide(std::uint64_t a_high, std::uint64_t a_low,
                            std::uint64_t b_high, std::uint64_t b_low) {
  if (a_low == 0) {
    // An x87 mantissa: two products.
    const Wide low = multiply(a_high, b_low);
    const Wide high = multiply(a_high, b_high);
    const std::uint64_t third = low.high + high.low;
    return {{0, low.low, third, high.high + (third < low.high ? 1 : 0)}};
  }
  const Wide low_low = multiply(a_low, b_low);
  const Wide low_high = multiply(a_low, b_high);
  const Wide high_low = multiply(a_high, b_low);
  const Wide high_high = multiply(a_high, b_high);
  std::uint64_t second = low_low.high + low_high.low;
  std::uint64_t carry = second < low_high.low ? 1 : 0;
  second += high_low.low;
  carry += second < high_low.low ? 1 : 0;
  std::uint64_t third = low_high.high + carry;
  std::uint64_t carry_up = third < carry ? 1 : 0;
  third += high_low.high;
  carry_up += third < high_low.high ? 1 : 0;
  third += high_high.low;
  carry_up += third < high_high.low ? 1 : 0;
  return {{low_low.low, second, third, high_high.high + carry_up}};
}

// The digits of a product's whole part, which has count significant
// digits or one more (its first digit's power of ten `exponent`, or one
// above), rounded in the mode by what lies past it: false where it has
// fewer, which the exact expansion settles.
inline bool settle_significant(std::uint64_t whole, Rest rest, int count,
                               int exponent, bool negative, Rounding mode,
                               Digits &digits) {
  if (whole >= kPowersOfTen[count]) {
    rest = rest_after(static_cast<unsigned>(whole % 10), rest);
    whole /= 10;
    ++exponent;
  }
  if (whole < kPowersOfTen[count - 1]) {
    return false;
  }
  const bool carried = rounds_up(rest, whole % 2 != 0, negative, mode) &&
                       ++whole == kPowersOfTen[count];
  if (carried) {
    whole = kPowersOfTen[count - 1];
    ++exponent;
  }
  set_digits(digits, whole, exponent);
  digits.carried = carried;
  return true;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_SCALED_H
