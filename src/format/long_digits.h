// SPDX-License-Identifier: MIT
// The decimal digits of a long double, exact, with no allocation. Its
// expansion runs to 4,933 digits before the point and to 16,494 after it
// (binary128's smallest subnormal), more than a field should keep, so the
// digits are streamed: made once to learn where the cut rounds them, and
// where they are more than the first few chunks, made again as they are
// written. Only the whole part of a large value is kept, in chunks.
#ifndef TAV_SRC_FORMAT_LONG_DIGITS_H
#define TAV_SRC_FORMAT_LONG_DIGITS_H

#include <cstdint>

#include "format/digits.h"

namespace tav::format {

// A finite, nonzero value: mantissa * 2^exponent, the mantissa in 32-bit
// words, least significant first (64 bits for x87's, 113 for binary128's).
struct LongBinary {
  std::uint32_t mantissa[4];
  int exponent;
};

// Room for the whole part of the largest value (4,933 digits, 549 chunks),
// or for the whole part of one below 2^113 (four chunks) and a fraction of
// up to 16,494 + 113 bits and a word for the product's carry.
constexpr int kLongWords = 560;
constexpr int kLongWholeRoom = 4; // the fraction's words follow these

// The digits of a value in order, from the first that is not 0, a chunk of
// nine at a time: the whole part's chunks, made at the start, then the
// fraction's, each one product by 10^9 of what is left of it.
class Expansion {
public:
  explicit Expansion(const LongBinary &value);

  // To the first chunk again, for a second pass.
  void rewind();

  // The power of ten of the first digit, and the digits of the first chunk.
  int exponent() const { return exponent_; }
  int lead() const { return lead_; }

  // The next chunk: 0 once the expansion has ended.
  std::uint32_t next();

  // Whether any digit after the chunks given is not 0.
  bool more() const;

private:
  void start_fraction();
  std::uint32_t next_fraction();

  LongBinary value_;
  std::uint32_t words_[kLongWords];
  int whole_count_; // chunks of the whole part, least significant first
  int whole_last_;  // the whole part's chunks from here down are 0
  int whole_next_;  // chunks of it given
  int low_;         // the fraction's words in use: low_ to top_
  int top_;
  int point_;           // the fraction's bits, below the point
  std::uint32_t first_; // the fraction's first chunk, once found
  bool first_pending_;
  int lead_;
  int exponent_;
};

// Where a cut rounds a value's digits, from one pass over them.
struct LongRounding {
  bool none;        // the value rounds to 0
  bool one;         // to a 1 and zeros: carried, or a fixed cut before it all
  bool carried;     // rounding carried into a digit more, as 9.99 to 10.0
  int exponent;     // the power of ten of the first digit, once rounded
  int copied;       // the digits written as the expansion has them
  bool up;          // the digit after those goes up by one; the rest are 0
  int last_nonzero; // the index of the last digit kept that is not 0
  // The first chunks, which a short cut writes with no second pass.
  static constexpr int kHeld = 4;
  std::uint32_t held[kHeld];
  int held_count;
  int lead; // the digits of the first chunk
};

void round_long_digits(Expansion &expansion, Cut cut, bool negative,
                       Rounding mode, LongRounding &rounding);

// The digits of a cut of up to 18 significant digits, or of a whole part
// and fraction that fit 19, from one product of the value by a power of
// ten to 128 bits, as make_digits makes a double's: false, where the
// product's error leaves the rounding open or the digits do not fit, for
// round_long_digits.
bool quick_long_digits(const LongBinary &value, Cut cut, bool negative,
                       Rounding mode, Digits &digits);

// The chunk the digit at index (0 the first) lies in, by number.
inline int chunk_of(int lead, int index) {
  return index < lead ? 0 : 1 + (index - lead) / kChunkDigits;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_LONG_DIGITS_H
