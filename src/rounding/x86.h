// SPDX-License-Identifier: MIT
// x86: the rounding control of MXCSR where doubles are computed with SSE
// (x86-64), of the x87 control word where they are computed on the x87
// (i386); the field's values are the same in both.
#ifndef TAV_SRC_ROUNDING_X86_H
#define TAV_SRC_ROUNDING_X86_H

namespace tav::format {

inline Rounding current_rounding() {
#if defined(__SSE2_MATH__)
  unsigned int control = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(control));
  const unsigned int mode = (control >> 13) & 3U;
#else
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  const unsigned int mode = (control >> 10) & 3U;
#endif
  constexpr Rounding kModes[] = {Rounding::kNearest, Rounding::kDownward,
                                 Rounding::kUpward, Rounding::kTowardZero};
  return kModes[mode];
}

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_X86_H
