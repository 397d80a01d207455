// SPDX-License-Identifier: MIT
// s390x: the binary rounding mode in the low bits of the floating-point
// control register.
#ifndef TAV_SRC_ROUNDING_S390X_H
#define TAV_SRC_ROUNDING_S390X_H

#include <cstdint>

namespace tav::format {

inline Rounding current_rounding() {
  std::uint32_t control = 0;
  __asm__ volatile("efpc %0" : "=d"(control));
  constexpr Rounding kModes[] = {Rounding::kNearest, Rounding::kTowardZero,
                                 Rounding::kUpward, Rounding::kDownward};
  return kModes[control & 3U];
}

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_S390X_H
