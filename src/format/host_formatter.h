// SPDX-License-Identifier: MIT
// A host whose formatter's ways the library does not copy (Windows, where
// mingw-w64's formatter has its own, and any C library not named in
// host.h): every conversion but %s, %m and %% goes to it.
#ifndef TAV_SRC_FORMAT_HOST_FORMATTER_H
#define TAV_SRC_FORMAT_HOST_FORMATTER_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "format/codeset.h"

namespace tav::format {
constexpr bool kOwnConversions = false;

// The host's formatter may have no %m at all: the library writes the text
// (with '#', the name) in every form, the other flags but '-' and any
// length changing nothing.
constexpr bool kLengthsOnM = true;

constexpr char kNullPointer[] = "";

constexpr std::size_t null_string_size(int /*precision*/) { return 6; }
constexpr bool kNormalHexSubnormals = false;
constexpr bool kPseudoDenormalsLoseTheirTopBit = false;
constexpr int kLongHexRoundsBelow = INT_MAX;
constexpr char thread_radix() { return '.'; }
constexpr const char *thread_radix_text() { return "."; }
constexpr bool kCarriedGKeepsFixedPrecision = false;
// The ' flag is the host formatter's here.
inline bool thread_grouping(const char *&separator, const char *&sizes) {
  separator = "";
  sizes = "";
  return false;
}
// Numbered arguments are the host formatter's here.
constexpr int kHostMostNumbered = 1;
constexpr bool kNumberedZeroPadsOddly = false;
// Wide characters are the host formatter's here.
inline Codeset thread_codeset() { return Codeset::kOther; }
constexpr std::uint32_t kLastUtf8 = 0x10ffff;
constexpr bool kBytesAsCharacters = false;
constexpr bool kTagsAsNothing = false;
constexpr bool kWritesWideNul = true;
} // namespace tav::format

#endif // TAV_SRC_FORMAT_HOST_FORMATTER_H
