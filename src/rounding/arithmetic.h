// SPDX-License-Identifier: MIT
// A processor whose register the library does not read: the mode told by
// two sums, which raise the inexact flag. 1 + 3/4 of its last place rounds
// away from 1 in the nearest and upward modes, and -1 - 3/4 of it away
// from -1 in the nearest and downward ones.
#ifndef TAV_SRC_ROUNDING_ARITHMETIC_H
#define TAV_SRC_ROUNDING_ARITHMETIC_H

namespace tav::format {

inline Rounding current_rounding() {
  volatile double one = 1.0;
  volatile double part = 0x1.8p-53;
  volatile double up = one + part;
  volatile double down = -one - part;
  const bool away_up = up != 1.0;
  const bool away_down = down != -1.0;
  if (away_up) {
    return away_down ? Rounding::kNearest : Rounding::kUpward;
  }
  return away_down ? Rounding::kDownward : Rounding::kTowardZero;
}

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_ARITHMETIC_H
