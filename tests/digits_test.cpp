// SPDX-License-Identifier: MIT
// The quick digits of a double (a product with a power of ten to 128
// bits) against the digits of its exact expansion, for values at every
// binary exponent, every cut the quick path takes and every rounding mode:
// where the product cannot settle the rounding it must say so, and never
// give a digit the exact expansion does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "format/digits.h"

namespace {
using tav::format::Cut;
using tav::format::Digits;
using tav::format::Rounding;

std::string shown(const Digits &digits) {
  std::string text = std::to_string(digits.count) + " chunks, lead " +
                     std::to_string(digits.lead) + ", exponent " +
                     std::to_string(digits.exponent) +
                     (digits.carried ? ", carried:" : ":");
  for (int i = 0; i < digits.count; ++i) {
    text += ' ' + std::to_string(digits.chunk[i]);
  }
  return text;
}

int made(const Digits &digits) {
  return digits.count == 0 ? 0 : digits.lead + 9 * (digits.count - 1);
}

// The same digits from the same power of ten on: the chunks may differ
// in the zeros they end with. Whether rounding carried into a digit more
// matters to a count of significant digits only.
bool same(const Digits &a, const Digits &b, Cut cut) {
  if ((a.count == 0) != (b.count == 0)) {
    return false;
  }
  if (a.count == 0) {
    return true;
  }
  if (a.exponent != b.exponent || (!cut.fixed && a.carried != b.carried)) {
    return false;
  }
  const int digits = std::max(made(a), made(b));
  for (int i = 0; i < digits; ++i) {
    if (tav::format::digit_at(a, i) != tav::format::digit_at(b, i)) {
      return false;
    }
  }
  return true;
}

constexpr Rounding kModes[] = {Rounding::kNearest, Rounding::kUpward,
                               Rounding::kDownward, Rounding::kTowardZero};

void expect_agree(std::uint64_t magnitude, Cut cut, bool negative,
                  Rounding mode) {
  Digits quick{};
  Digits exact{};
  tav::format::make_digits(magnitude, cut, negative, mode, quick);
  tav::format::make_exact_digits(magnitude, cut, negative, mode, exact);
  if (!same(quick, exact, cut)) {
    double value;
    std::memcpy(&value, &magnitude, sizeof value);
    ADD_FAILURE() << std::hexfloat << value
                  << (cut.fixed ? " fixed " : " significant ") << cut.count
                  << (negative ? " negative" : "") << " mode "
                  << static_cast<int>(mode) << ": quick " << shown(quick)
                  << ", exact " << shown(exact);
  }
}

TEST(Digits, QuickAgreesWithExactAtEveryExponent) {
  std::mt19937_64 random(20270102);
  for (std::uint64_t exponent = 0; exponent < 0x7ff; ++exponent) {
    for (int i = 0; i < 6; ++i) {
      // Mantissas of random bits, of few bits (whole numbers, ties), and
      // all ones.
      std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
      if (i == 1) {
        mantissa &= 0xffff000000000;
      } else if (i == 2) {
        mantissa = (std::uint64_t{1} << 52) - 1;
      } else if (i == 3) {
        mantissa = 0;
      }
      const std::uint64_t magnitude = exponent << 52 | mantissa;
      if (magnitude == 0) {
        continue;
      }
      const bool negative = (random() & 1) != 0;
      for (const Rounding mode : kModes) {
        for (int count = 1; count <= 17; ++count) {
          expect_agree(magnitude, Cut{false, count}, negative, mode);
        }
        for (int count = 0; count <= 24; ++count) {
          expect_agree(magnitude, Cut{true, count}, negative, mode);
        }
        expect_agree(magnitude,
                     Cut{true, 300 + static_cast<int>(random() % 64)}, negative,
                     mode);
      }
      if (HasFailure()) {
        return;
      }
    }
  }
}

// Whole numbers and short decimals, whose products land on a tie or a
// whole digit exactly: there the quick path must know it, or step aside.
TEST(Digits, QuickAgreesWithExactOnTiesAndWholeNumbers) {
  for (std::int64_t n = 1; n < 200000; n += 7) {
    for (const double value :
         {static_cast<double>(n), n / 8.0, n * 0.001, n * 1e15, n * 0.5e-3}) {
      std::uint64_t magnitude;
      std::memcpy(&magnitude, &value, sizeof magnitude);
      for (const Rounding mode : kModes) {
        for (const int count : {1, 2, 3, 5, 8, 17}) {
          expect_agree(magnitude, Cut{false, count}, false, mode);
          expect_agree(magnitude, Cut{true, count - 1}, true, mode);
        }
      }
    }
    if (HasFailure()) {
      return;
    }
  }
}
} // namespace
