// SPDX-License-Identifier: MIT
#ifndef TAV_SRC_FORMAT_MUSL_H
#define TAV_SRC_FORMAT_MUSL_H

#include <cstddef>

namespace tav::format {
constexpr bool kOwnConversions = true;

// %#m is the text, as %m; a length before %m makes the host's formatter
// fail (EINVAL).
constexpr bool kNamesForAlternateM = false;
constexpr bool kLengthsOnM = false;

// %p of a null pointer: the number 0.
constexpr char kNullPointer[] = "0";

// How much of "(null)" a %s of a null pointer writes, by its precision
// (negative: none): as much as the precision allows, as of any string.
constexpr std::size_t null_string_size(int precision) {
  return precision < 0 || precision >= 6 ? 6
                                         : static_cast<std::size_t>(precision);
}
} // namespace tav::format

#endif // TAV_SRC_FORMAT_MUSL_H
