// SPDX-License-Identifier: MIT
// The host's long double as its bits give it: x87's 80 bits (x86-64,
// i386), IEEE binary128 (arm64, s390x, riscv64), or a double (armhf), where
// the double's conversions write it. The decimal conversions read it as a
// whole number times a power of two (long_digits.h); %La, as hexadecimal
// digits, the first apart.
#ifndef TAV_SRC_FORMAT_LONG_DOUBLE_H
#define TAV_SRC_FORMAT_LONG_DOUBLE_H

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "format/host.h"
#include "format/long_digits.h"

namespace tav::format {

enum class LongKind : unsigned char { kFinite, kZero, kInfinity, kNan };

// %La's digits: the first, then `nibbles` more from the top bit of
// high:low, and the binary exponent of the first.
struct LongHex {
  unsigned lead;
  std::uint64_t high;
  std::uint64_t low;
  int nibbles;
  int exponent;
};

struct LongParts {
  bool negative;
  LongKind kind;
  LongBinary decimal; // where finite
  LongHex hex;
};

constexpr bool kLongIsDouble = LDBL_MANT_DIG == DBL_MANT_DIG;
constexpr bool kLongIsX87 = LDBL_MANT_DIG == 64;
constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

inline void set_mantissa(LongBinary &value, std::uint64_t high,
                         std::uint64_t low) {
  value.mantissa[0] = static_cast<std::uint32_t>(low);
  value.mantissa[1] = static_cast<std::uint32_t>(low >> 32);
  value.mantissa[2] = static_cast<std::uint32_t>(high);
  value.mantissa[3] = static_cast<std::uint32_t>(high >> 32);
}

// x87: a 64-bit mantissa whose top bit is stored. The patterns the
// processor calls invalid (an unnormal, whose top bit is 0, and the
// pseudo-infinities and pseudo-NaNs) are NaNs, as both hosts print them.
inline LongParts x87_parts(std::uint64_t mantissa, unsigned sign_exponent) {
  LongParts parts{};
  parts.negative = (sign_exponent & 0x8000U) != 0;
  const int biased = static_cast<int>(sign_exponent & 0x7fffU);
  const bool top = mantissa >> 63 != 0;
  if (biased == 0x7fff) {
    parts.kind =
        top && mantissa << 1 == 0 ? LongKind::kInfinity : LongKind::kNan;
    return parts;
  }
  if (biased != 0 && !top) {
    parts.kind = LongKind::kNan;
    return parts;
  }
  if (mantissa == 0) {
    parts.kind = LongKind::kZero;
    return parts;
  }
  parts.kind = LongKind::kFinite;
  const int exponent = (biased == 0 ? 1 : biased) - 16383;
  std::uint64_t decimal = mantissa;
  if (biased == 0 && kPseudoDenormalsLoseTheirTopBit && mantissa << 1 != 0) {
    decimal = mantissa << 1 >> 1;
  }
  set_mantissa(parts.decimal, 0, decimal);
  parts.decimal.exponent = exponent - 63;
  if (kNormalHexSubnormals) {
    // 1, then the 63 bits after it: 16 digits.
    const int shift = __builtin_clzll(mantissa);
    parts.hex = {1, mantissa << shift << 1, 0, 16, exponent - shift};
  } else {
    // The top four bits, then the 60 after them: 15 digits.
    parts.hex = {static_cast<unsigned>(mantissa >> 60), mantissa << 4, 0, 15,
                 exponent - 3};
  }
  return parts;
}

// binary128: a 112-bit fraction below a hidden bit.
inline LongParts binary128_parts(std::uint64_t high, std::uint64_t low) {
  LongParts parts{};
  parts.negative = high >> 63 != 0;
  const int biased = static_cast<int>(high >> 48 & 0x7fff);
  const std::uint64_t fraction = high & ((std::uint64_t{1} << 48) - 1);
  if (biased == 0x7fff) {
    parts.kind = (fraction | low) == 0 ? LongKind::kInfinity : LongKind::kNan;
    return parts;
  }
  if (biased == 0 && (fraction | low) == 0) {
    parts.kind = LongKind::kZero;
    return parts;
  }
  parts.kind = LongKind::kFinite;
  const int exponent = (biased == 0 ? 1 : biased) - 16383;
  const std::uint64_t hidden = biased == 0 ? 0 : std::uint64_t{1} << 48;
  set_mantissa(parts.decimal, hidden | fraction, low);
  parts.decimal.exponent = exponent - 112;
  std::uint64_t top = fraction << 16 | low >> 48;
  std::uint64_t bottom = low << 16;
  int shift = 0;
  if (biased == 0 && kNormalHexSubnormals) {
    // Shifted up to the first bit set, which becomes the first digit.
    shift =
        top != 0 ? __builtin_clzll(top) + 1 : 64 + __builtin_clzll(bottom) + 1;
    if (shift >= 64) {
      top = shift == 64 ? bottom : bottom << (shift - 64);
      bottom = 0;
    } else {
      top = top << shift | bottom >> (64 - shift);
      bottom <<= shift;
    }
  }
  // A subnormal's first digit is 0 as stored, 1 once shifted.
  parts.hex = {biased != 0 || kNormalHexSubnormals ? 1U : 0U, top, bottom, 28,
               exponent - shift};
  return parts;
}

inline LongParts long_parts(long double value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  if constexpr (kLongIsX87) {
    std::uint64_t mantissa;
    std::uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    std::memcpy(&sign_exponent, bytes + 8, sizeof sign_exponent);
    return x87_parts(mantissa, sign_exponent);
  } else {
    std::uint64_t words[2];
    std::memcpy(words, bytes, sizeof words);
    return kBigEndian ? binary128_parts(words[0], words[1])
                      : binary128_parts(words[1], words[0]);
  }
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_LONG_DOUBLE_H
