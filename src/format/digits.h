// SPDX-License-Identifier: MIT
// The decimal digits of a double, rounded where a conversion cuts them:
// exact, as the value's binary digits give them, at any precision, with no
// allocation. The digits are kept in chunks of nine, the first chunk with
// as many as it has (lead), so that a value's whole expansion (at most 767
// significant digits, those of the largest subnormal) fits on the stack.
#ifndef TAV_SRC_FORMAT_DIGITS_H
#define TAV_SRC_FORMAT_DIGITS_H

#include <cstdint>

#include "format/integers.h"

namespace tav::format {

// The four rounding modes of IEEE 754, as the host's formatter honours
// them for the digits it cuts.
enum class Rounding : unsigned char {
  kNearest,
  kUpward,
  kDownward,
  kTowardZero
};

// Where the digits are cut: after a number of digits past the point (%f),
// or after a number of significant digits (%e, %g).
struct Cut {
  bool fixed;
  int count;
};

constexpr std::uint32_t kChunkBase = 1000000000;
constexpr int kChunkDigits = 9;

// Base^0 to Base^(Count-1).
template <std::uint64_t Base, int Count> struct Powers {
  std::uint64_t value[Count];
};

template <std::uint64_t Base, int Count>
constexpr Powers<Base, Count> powers_of() {
  Powers<Base, Count> powers{};
  powers.value[0] = 1;
  for (int i = 1; i < Count; ++i) {
    powers.value[i] = powers.value[i - 1] * Base;
  }
  return powers;
}

// 10^power, for a power within a chunk's.
constexpr std::uint32_t chunk_power(int power) {
  return static_cast<std::uint32_t>(kPowersOfTen[power]);
}

// Divides the number in 32-bit words, least significant first (size of
// them in use, the count left after), by 10^9, giving the remainder.
inline std::uint32_t divide_chunk(std::uint32_t *words, int &size) {
  std::uint64_t remainder = 0;
  for (int i = size - 1; i >= 0; --i) {
    const std::uint64_t part = remainder << 32 | words[i];
    words[i] = static_cast<std::uint32_t>(part / kChunkBase);
    remainder = part % kChunkBase;
  }
  while (size > 0 && words[size - 1] == 0) {
    --size;
  }
  return static_cast<std::uint32_t>(remainder);
}

// The decimal digits of a value (1 for 0).
inline int digit_count(std::uint64_t value) {
  return static_cast<int>(decimal_count(value));
}

struct Digits {
  // 767 significant digits, and a chunk more for a carry.
  static constexpr int kChunks = 88;
  std::uint32_t chunk[kChunks];
  int count;    // chunks in use: 0 for a value that is or rounds to zero
  int lead;     // digits in chunk[0], 1 to 9
  int exponent; // the power of ten of the first digit
  bool carried; // rounding carried into a digit more, as 9.99 to 10.0
};

// A finite value's magnitude as a whole number times a power of two.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
};

constexpr Binary binary_of(std::uint64_t magnitude) {
  const std::uint64_t fraction = magnitude & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>(magnitude >> 52);
  return biased == 0 ? Binary{fraction, -1074}
                     : Binary{fraction | std::uint64_t{1} << 52, biased - 1075};
}

// Whether a finite value's magnitude is a whole number below 2^64, which
// its bits tell with no product; and that number.
inline bool whole_number(std::uint64_t magnitude, std::uint64_t &whole) {
  const Binary value = binary_of(magnitude);
  if (value.exponent >= 0) {
    if (value.exponent > 10) {
      return false; // 2^53 * 2^11: past 2^64
    }
    whole = value.mantissa << value.exponent;
    return true;
  }
  const int point = -value.exponent;
  if (point > 52 || (value.mantissa & ((std::uint64_t{1} << point) - 1)) != 0) {
    return false;
  }
  whole = value.mantissa >> point;
  return true;
}

// What lies below the last digit kept, in units of that digit.
enum class Rest : unsigned char { kZero, kBelowHalf, kHalf, kAboveHalf };

// The rest once a digit more is dropped in front of it.
constexpr Rest rest_after(unsigned digit, Rest below) {
  if (digit > 5) {
    return Rest::kAboveHalf;
  }
  if (digit == 5) {
    return below == Rest::kZero ? Rest::kHalf : Rest::kAboveHalf;
  }
  return digit == 0 && below == Rest::kZero ? Rest::kZero : Rest::kBelowHalf;
}

// Whether the last digit kept goes up by one.
constexpr bool rounds_up(Rest rest, bool odd, bool negative, Rounding mode) {
  switch (mode) {
  case Rounding::kNearest:
    return rest == Rest::kAboveHalf || (rest == Rest::kHalf && odd);
  case Rounding::kUpward:
    return !negative && rest != Rest::kZero;
  case Rounding::kDownward:
    return negative && rest != Rest::kZero;
  default:
    return false;
  }
}

// The digits of a whole number below 10^20 whose first digit has the
// power of ten `exponent`, as made: no carry.
void set_digits(Digits &digits, std::uint64_t value, int exponent);

// The digits of a finite, nonzero double's magnitude (its bits but the
// sign), cut and rounded, in the mode, as a value of that sign.
void make_digits(std::uint64_t magnitude, Cut cut, bool negative, Rounding mode,
                 Digits &digits);

// The same from the exact expansion alone: what make_digits falls back on
// where its quick product cannot settle the rounding.
void make_exact_digits(std::uint64_t magnitude, Cut cut, bool negative,
                       Rounding mode, Digits &digits);

// The digit at index (0 the first) of the digits kept: 0 past them.
inline unsigned digit_at(const Digits &digits, int index) {
  int chunk = 0;
  int place = digits.lead - 1 - index;
  if (index >= digits.lead) {
    chunk = 1 + (index - digits.lead) / kChunkDigits;
    place = kChunkDigits - 1 - (index - digits.lead) % kChunkDigits;
  }
  if (chunk >= digits.count) {
    return 0;
  }
  std::uint32_t value = digits.chunk[chunk];
  for (; place > 0; --place) {
    value /= 10;
  }
  return value % 10;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_DIGITS_H
