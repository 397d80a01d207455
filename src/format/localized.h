// SPDX-License-Identifier: MIT
// Floating point where the thread's LC_NUMERIC locale asks more than a
// radix of one byte: a radix of more (ps_AF's U+066B), and the ' flag's
// groups of the whole part in a locale that groups digits (1.234.567,89
// in de_DE, U+202F between fr_FR's). As glibc writes them, a decimal
// field's width counts the radix and each separator as one character,
// whatever their bytes, and %a's counts bytes. Rare, and out of line: the
// common fields keep their one-byte radix. A long double's field is
// long_floating.h's.
#ifndef TAV_SRC_FORMAT_LOCALIZED_H
#define TAV_SRC_FORMAT_LOCALIZED_H

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/field.h"
#include "format/floating.h"
#include "format/host.h"

namespace tav::format {

// The locale's radix and, for the ' flag where the locale groups, its
// separator and group sizes (as thread_grouping gives them); a separator
// of no bytes groups nothing.
struct Localized {
  const char *radix;
  std::size_t radix_size;
  const char *separator;
  std::size_t separator_size;
  const char *sizes;
};

inline Localized localized_of(const Directive &directive) {
  Localized localized{};
  localized.radix = thread_radix_text();
  localized.radix_size = std::strlen(localized.radix);
  localized.separator = "";
  localized.sizes = "";
  const char *separator;
  const char *sizes;
  if (directive.grouping && thread_grouping(separator, sizes)) {
    localized.separator = separator;
    localized.separator_size = std::strlen(separator);
    localized.sizes = sizes;
  }
  return localized;
}

// The size of group `index` from the last digit (0 the last group), or 0
// where the grouping has ended before it, and the digits left are one.
inline std::size_t group_size(const char *sizes, std::size_t index) {
  std::size_t at = 0;
  for (; at < index && sizes[at + 1] != '\0'; ++at) {
    if (sizes[at] <= 0 || sizes[at] == CHAR_MAX) {
      return 0;
    }
  }
  const char size = sizes[at];
  return size > 0 && size != CHAR_MAX ? static_cast<unsigned char>(size) : 0;
}

// How `count` whole digits fall into groups: how many, and the first's.
struct Groups {
  std::size_t count;
  std::size_t first;
};

inline Groups groups_of(const Localized &localized, std::size_t count) {
  if (localized.separator_size == 0) {
    return {1, count};
  }
  std::size_t left = count;
  for (std::size_t index = 0;; ++index) {
    const std::size_t size = group_size(localized.sizes, index);
    if (size == 0 || size >= left) {
      return {index + 1, left};
    }
    left -= size;
  }
}

// The characters a decimal body is wide, the radix and each separator
// one, as glibc counts them for the width.
inline std::size_t localized_width(const DecimalBody &body,
                                   const Localized &localized) {
  const std::size_t whole = static_cast<std::size_t>(body.whole_count);
  return size_of(body) + (whole == 0 ? 0 : groups_of(localized, whole).count) -
         (whole == 0 ? 0 : 1);
}

// A decimal body as put_decimal_body puts it, the whole part in groups
// and the radix the locale's.
template <class Sink, class PutDigits>
Step put_localized_body(Sink &sink, char *&out, const char *rest,
                        const DecimalBody &body, const Localized &localized,
                        const PutDigits &put) {
  const auto put_groups = [&] {
    const Groups groups =
        groups_of(localized, static_cast<std::size_t>(body.whole_count));
    Step step = Step::kGoOn;
    int at = 0;
    for (std::size_t index = groups.count; index > 0 && step == Step::kGoOn;
         --index) {
      const std::size_t size = index == groups.count
                                   ? groups.first
                                   : group_size(localized.sizes, index - 1);
      step = put(at, size);
      at += static_cast<int>(size);
      if (step == Step::kGoOn && index > 1) {
        step = put_float_piece(sink, out, rest, localized.separator,
                               localized.separator_size);
      }
    }
    return step;
  };
  return put_decimal_parts(sink, out, rest, body, put_groups, put,
                           localized.radix, localized.radix_size);
}

// A decimal field of digits put by put(from, count).
template <class Sink, class PutDigits>
Step put_localized_decimal(Sink &sink, char *&out, const char *rest,
                           std::size_t width, bool left, bool zeros,
                           const FloatPrefix &prefix, const DecimalBody &body,
                           const Localized &localized, const PutDigits &put) {
  return put_padded(sink, out, rest, width, left, zeros, prefix,
                    localized_width(body, localized), [&] {
                      return put_localized_body(sink, out, rest, body,
                                                localized, put);
                    });
}

// A double's field in the locale's way. The directive's radix is '.'
// here, where the bodies mark the point.
template <class Sink>
Step put_localized_double(Sink &sink, char *&out, const char *rest,
                          const Directive &directive, std::size_t width,
                          bool left, double value, const Localized &localized) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63 != 0;
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7ff} << 52;
  if (magnitude >= kInfinity) {
    return put_floating(sink, out, rest, directive, width, left, value);
  }
  FloatPrefix prefix{};
  add_sign(prefix, negative, directive);
  if (directive.conversion == 'a' || directive.conversion == 'A') {
    return put_hex_field(sink, out, rest, directive, width, left, prefix,
                         hex_body(magnitude, negative, directive),
                         localized.radix, localized.radix_size);
  }
  Digits digits;
  const DecimalBody body = decimal_body(magnitude, negative, directive, digits);
  return put_localized_decimal(
      sink, out, rest, width, left, directive.zero, prefix, body, localized,
      [&](int from, std::size_t count) {
        return put_digits(sink, out, rest, digits, from, count);
      });
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_LOCALIZED_H
