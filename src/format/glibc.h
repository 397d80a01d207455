// SPDX-License-Identifier: MIT
#ifndef TAV_SRC_FORMAT_GLIBC_H
#define TAV_SRC_FORMAT_GLIBC_H

#include <langinfo.h>

#include <cstddef>

namespace tav::format {
constexpr bool kOwnConversions = true;

// A length before %m is taken and changes nothing.
constexpr bool kLengthsOnM = true;

// %p of a null pointer.
constexpr char kNullPointer[] = "(nil)";

// How much of "(null)" a %s of a null pointer writes, by its precision
// (negative: none): glibc writes it whole, or nothing where the precision
// would cut it.
constexpr std::size_t null_string_size(int precision) {
  return precision < 0 || precision >= 6 ? 6 : 0;
}
// %a of a subnormal: 0x0.xxxp-1022, as it is stored.
constexpr bool kNormalHexSubnormals = false;

// Whether the radix of the thread's LC_NUMERIC locale is '.': where it is
// not, the host's formatter writes floating point. nl_langinfo reads the
// locale's data, with no lock and no allocation.
inline bool radix_is_point() {
  const char *radix = nl_langinfo(RADIXCHAR);
  return radix[0] == '.' && radix[1] == '\0';
}
// %#g of a value that rounding carries up to 10^P, P the precision, as
// %#.2g of 99.6: glibc keeps the digits after the point of the %f style
// the value first called for, none, in the %e style it comes to: 1.e+02.
constexpr bool kCarriedGKeepsFixedPrecision = true;
} // namespace tav::format

#endif // TAV_SRC_FORMAT_GLIBC_H
