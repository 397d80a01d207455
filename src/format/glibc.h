// SPDX-License-Identifier: MIT
#ifndef TAV_SRC_FORMAT_GLIBC_H
#define TAV_SRC_FORMAT_GLIBC_H

#include <cstddef>

namespace tav::format {
constexpr bool kOwnConversions = true;

// %#m is the error's name (ENOENT), which the host's formatter writes;
// a length before %m is taken and changes nothing.
constexpr bool kNamesForAlternateM = true;
constexpr bool kLengthsOnM = true;

// %p of a null pointer.
constexpr char kNullPointer[] = "(nil)";

// How much of "(null)" a %s of a null pointer writes, by its precision
// (negative: none): glibc writes it whole, or nothing where the precision
// would cut it.
constexpr std::size_t null_string_size(int precision) {
  return precision < 0 || precision >= 6 ? 6 : 0;
}
} // namespace tav::format

#endif // TAV_SRC_FORMAT_GLIBC_H
