// SPDX-License-Identifier: MIT
// Arm: the RMode field of FPCR (AArch64) or FPSCR (AArch32 with VFP).
#ifndef TAV_SRC_ROUNDING_ARM_H
#define TAV_SRC_ROUNDING_ARM_H

#include <cstdint>

namespace tav::format {

inline Rounding current_rounding() {
#if defined(__aarch64__)
  std::uint64_t control = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(control));
#else
  std::uint32_t control = 0;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(control));
#endif
  constexpr Rounding kModes[] = {Rounding::kNearest, Rounding::kUpward,
                                 Rounding::kDownward, Rounding::kTowardZero};
  return kModes[(control >> 22) & 3U];
}

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_ARM_H
