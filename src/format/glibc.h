// SPDX-License-Identifier: MIT
#ifndef TAV_SRC_FORMAT_GLIBC_H
#define TAV_SRC_FORMAT_GLIBC_H

#include <langinfo.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/codeset.h"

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
// A pseudo-denormal long double (x87's exponent 0 with its top bit set):
// glibc's decimal conversions drop that bit, unless no other is set, and
// %La writes it as stored.
constexpr bool kPseudoDenormalsLoseTheirTopBit = true;
// %La rounds at every precision below the digits a long double has.
constexpr int kLongHexRoundsBelow = INT_MAX;

// The radix of the thread's LC_NUMERIC locale ("," in de_DE), or '\0'
// where it is not one byte, which the fields of localized.h write. nl_langinfo
// reads the locale's data, with no lock and no allocation.
inline char thread_radix() {
  const char *radix = nl_langinfo(RADIXCHAR);
  return radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '\0';
}
// The radix whole, of any length: localized.h's.
inline const char *thread_radix_text() { return nl_langinfo(RADIXCHAR); }
// %#g of a value that rounding carries up to 10^P, P the precision, as
// %#.2g of 99.6: glibc keeps the digits after the point of the %f style
// the value first called for, none, in the %e style it comes to: 1.e+02.
constexpr bool kCarriedGKeepsFixedPrecision = true;

// The codeset of the thread's LC_CTYPE locale, from its data as nl_langinfo
// reads it: no lock, no allocation. Every UTF-8 locale is named "UTF-8";
// the C and POSIX locales, "ANSI_X3.4-1968".
inline Codeset thread_codeset() {
  const char *name = nl_langinfo(CODESET);
  if (std::strcmp(name, "UTF-8") == 0) {
    return Codeset::kUtf8;
  }
  return std::strcmp(name, "ANSI_X3.4-1968") == 0 ? Codeset::kAscii
                                                  : Codeset::kOther;
}
// The grouping of the thread's LC_NUMERIC locale for the ' flag: its
// separator and its group sizes, from the last digit on (the last size
// repeats; CHAR_MAX or a negative one ends the grouping). False where the
// locale groups nothing, as the C locale.
inline bool thread_grouping(const char *&separator, const char *&sizes) {
  separator = nl_langinfo(THOUSEP);
  sizes = nl_langinfo(GROUPING);
  return separator[0] != '\0' && sizes[0] > 0 && sizes[0] != CHAR_MAX;
}
// The most arguments a format may number (NL_ARGMAX).
constexpr int kHostMostNumbered = 4096;
// A numbered floating-point conversion with the '0' flag and a width from
// a numbered argument that is negative pads it as no other: %1$0*2$f of
// 2.5 and -12 is 2.5000000000, its %a no wider than its digits. The host's
// formatter writes those.
constexpr bool kNumberedZeroPadsOddly = true;
// glibc's UTF-8 is the first one's, of up to six bytes: every character
// to 0x7fffffff but the surrogates.
constexpr std::uint32_t kLastUtf8 = 0x7fffffff;
// In the C locale every character past 0x7f fails (EILSEQ), but the tags
// U+E0000 to U+E007F, which glibc writes as nothing.
constexpr bool kBytesAsCharacters = false;
constexpr bool kTagsAsNothing = true;
// %lc of the character 0 writes a NUL byte, and counts it.
constexpr bool kWritesWideNul = true;
} // namespace tav::format

#endif // TAV_SRC_FORMAT_GLIBC_H
