// SPDX-License-Identifier: MIT
// RISC-V: the frm register. Its fifth mode, to nearest with ties away from
// zero, has no name in C and is taken as to nearest.
#ifndef TAV_SRC_ROUNDING_RISCV_H
#define TAV_SRC_ROUNDING_RISCV_H

namespace tav::format {

inline Rounding current_rounding() {
  unsigned long mode = 0;
  __asm__ volatile("frrm %0" : "=r"(mode));
  switch (mode) {
  case 1:
    return Rounding::kTowardZero;
  case 2:
    return Rounding::kDownward;
  case 3:
    return Rounding::kUpward;
  default:
    return Rounding::kNearest;
  }
}

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_RISCV_H
