// SPDX-License-Identifier: MIT
#ifndef TAV_SRC_FORMAT_MUSL_H
#define TAV_SRC_FORMAT_MUSL_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "format/codeset.h"

namespace tav::format {
constexpr bool kOwnConversions = true;

// A length before %m makes the host's formatter fail (EINVAL).
constexpr bool kLengthsOnM = false;

// %p of a null pointer: the number 0.
constexpr char kNullPointer[] = "0";

// How much of "(null)" a %s of a null pointer writes, by its precision
// (negative: none): as much as the precision allows, as of any string.
constexpr std::size_t null_string_size(int precision) {
  return precision < 0 || precision >= 6 ? 6
                                         : static_cast<std::size_t>(precision);
}
// %a of a subnormal: 0x1.xxxp-1030, its first digit 1 as a normal
// value's.
constexpr bool kNormalHexSubnormals = true;
// A pseudo-denormal long double (x87's exponent 0 with its top bit set) is
// the value the processor reads, in every conversion.
constexpr bool kPseudoDenormalsLoseTheirTopBit = false;
// %La rounds a long double only at a precision below this (x87's 15, of
// 16 digits); at it or past it, every digit the value has is written, and
// zeros to the precision.
constexpr int kLongHexRoundsBelow = LDBL_MANT_DIG / 4 - 1;

// musl's radix is '.' in every locale.
constexpr char thread_radix() { return '.'; }
constexpr const char *thread_radix_text() { return "."; }
// %#.2g of 99.6 is 1.0e+02, as of 100.
constexpr bool kCarriedGKeepsFixedPrecision = false;

// musl groups nothing in any locale: the ' flag changes nothing.
inline bool thread_grouping(const char *&separator, const char *&sizes) {
  separator = "";
  sizes = "";
  return false;
}
// The most arguments a format may number (NL_ARGMAX): musl refuses a
// format that numbers more (EINVAL).
constexpr int kHostMostNumbered = 9;
constexpr bool kNumberedZeroPadsOddly = false;
// musl has two codesets: UTF-8, and the C and POSIX locales' one byte a
// character. MB_CUR_MAX tells them apart, from the thread's locale.
inline Codeset thread_codeset() {
  return MB_CUR_MAX == 1 ? Codeset::kAscii : Codeset::kUtf8;
}
// UTF-8 of the characters to 0x10ffff but the surrogates.
constexpr std::uint32_t kLastUtf8 = 0x10ffff;
// In the C locale the characters 0xdf80 to 0xdfff are the bytes 0x80 to
// 0xff, as musl reads bytes past 0x7f there; every other one past 0x7f
// fails (EILSEQ).
constexpr bool kBytesAsCharacters = true;
constexpr bool kTagsAsNothing = false;
// %lc of the character 0 writes nothing, as a string of no bytes would.
constexpr bool kWritesWideNul = false;
} // namespace tav::format

#endif // TAV_SRC_FORMAT_MUSL_H
