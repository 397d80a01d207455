// SPDX-License-Identifier: MIT
// The 128-bit product of two 64-bit values, in the compiler's 128-bit
// arithmetic where it has it and from four 32-bit products where it does
// not (the 32-bit hosts).
#ifndef TAV_SRC_FORMAT_WIDE_H
#define TAV_SRC_FORMAT_WIDE_H

#include <cstdint>

namespace tav::format {

struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

inline Wide multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Unsigned128 = unsigned __int128;
  const Unsigned128 product = static_cast<Unsigned128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64),
          static_cast<std::uint64_t>(product)};
#else
  constexpr std::uint64_t kHalf = 0xffffffff;
  const std::uint64_t low_low = (a & kHalf) * (b & kHalf);
  const std::uint64_t low_high = (a & kHalf) * (b >> 32);
  const std::uint64_t high_low = (a >> 32) * (b & kHalf);
  const std::uint64_t high_high = (a >> 32) * (b >> 32);
  const std::uint64_t middle =
      (low_low >> 32) + (low_high & kHalf) + (high_low & kHalf);
  return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
          middle << 32 | (low_low & kHalf)};
#endif
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_WIDE_H
