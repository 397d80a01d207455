// SPDX-License-Identifier: MIT
// A long double's exact expansion, chunk by chunk, and where a cut rounds
// it: the whole part made in chunks by doubling them 32 bits at a time,
// the fraction multiplied up by 10^9, in 32-bit words, so that i386 does
// as the 64-bit hosts do.
#include "format/long_digits.h"

#include <algorithm>
#include <cstring>

#include "format/long_powers_of_five.h"
#include "format/scaled.h"
#include "format/wide.h"

namespace tav::format {
namespace {

constexpr int kWordBits = 32;

// The mantissa's bits from bit `from` up, as words.
void bits_from(const std::uint32_t *mantissa, int from, std::uint32_t *words) {
  const int word = from / kWordBits;
  const int bit = from % kWordBits;
  for (int i = 0; i < 4; ++i) {
    const int at = i + word;
    const std::uint64_t low = at < 4 ? mantissa[at] : 0;
    const std::uint64_t high = at + 1 < 4 ? mantissa[at + 1] : 0;
    words[i] = static_cast<std::uint32_t>((high << kWordBits | low) >> bit);
  }
}

// A whole number of up to four words as chunks, least significant first:
// gives their count.
int chunks_of(std::uint32_t *number, std::uint32_t *chunks) {
  int size = 4;
  while (size > 0 && number[size - 1] == 0) {
    --size;
  }
  int count = 0;
  while (size > 0) {
    chunks[count++] = divide_chunk(number, size);
  }
  return count;
}

// The index of the last of count digits (the last at index `at`) that is
// not `digit`, or `previous` where all are.
int last_other(std::uint32_t digits, int at, unsigned digit, int count,
               int previous) {
  for (int i = 0; i < count; ++i, --at, digits /= 10) {
    if (digits % 10 != digit) {
      return at;
    }
  }
  return previous;
}

} // namespace

// The words are written before they are read: the whole part's as they are
// made, the fraction's in start_fraction().
// cppcheck-suppress uninitMemberVar
Expansion::Expansion(const LongBinary &value)
    : value_(value), whole_count_(0), whole_last_(0), whole_next_(0), low_(1),
      top_(0), point_(0), first_(0), first_pending_(false), lead_(1),
      exponent_(0) {
  std::uint32_t number[4];
  if (value.exponent >= 0) {
    std::memcpy(number, value.mantissa, sizeof number);
    whole_count_ = chunks_of(number, words_);
    // Times 2^exponent, 32 bits at a time: a chunk times 2^32 and a carry
    // stay below 2^63.
    for (int shift = value.exponent; shift > 0; shift -= kWordBits) {
      const int step = std::min(shift, kWordBits);
      std::uint64_t carry = 0;
      for (int i = 0; i < whole_count_; ++i) {
        const std::uint64_t part = (std::uint64_t{words_[i]} << step) + carry;
        words_[i] = static_cast<std::uint32_t>(part % kChunkBase);
        carry = part / kChunkBase;
      }
      for (; carry != 0; carry /= kChunkBase) {
        words_[whole_count_++] = static_cast<std::uint32_t>(carry % kChunkBase);
      }
    }
  } else {
    point_ = -value.exponent;
    if (point_ < 4 * kWordBits) {
      bits_from(value.mantissa, point_, number);
      whole_count_ = chunks_of(number, words_);
    }
  }
  while (whole_last_ < whole_count_ && words_[whole_last_] == 0) {
    ++whole_last_;
  }
  rewind();
}

void Expansion::start_fraction() {
  std::uint32_t *const fraction = words_ + kLongWholeRoom;
  const int word = point_ / kWordBits;
  top_ = word + 1;
  std::memset(fraction, 0, sizeof(std::uint32_t) * (top_ + 1));
  for (int i = 0; i < 4 && i <= word; ++i) {
    fraction[i] = value_.mantissa[i];
  }
  if (word < 4) {
    fraction[word] &= (std::uint32_t{1} << point_ % kWordBits) - 1;
  }
  low_ = 0;
  while (low_ <= top_ && fraction[low_] == 0) {
    ++low_;
  }
}

std::uint32_t Expansion::next_fraction() {
  std::uint32_t *const fraction = words_ + kLongWholeRoom;
  std::uint64_t carry = 0;
  for (int i = low_; i <= top_; ++i) {
    const std::uint64_t part = std::uint64_t{fraction[i]} * kChunkBase + carry;
    fraction[i] = static_cast<std::uint32_t>(part);
    carry = part >> kWordBits;
  }
  const int word = point_ / kWordBits;
  const int bit = point_ % kWordBits;
  const std::uint64_t pair = fraction[word] | std::uint64_t{fraction[word + 1]}
                                                  << kWordBits;
  fraction[word] =
      static_cast<std::uint32_t>(pair & ((std::uint64_t{1} << bit) - 1));
  fraction[word + 1] = 0;
  // Each product by 10^9 adds nine zero bits at the bottom.
  while (low_ <= top_ && fraction[low_] == 0) {
    ++low_;
  }
  return static_cast<std::uint32_t>(pair >> bit);
}

void Expansion::rewind() {
  whole_next_ = 0;
  first_pending_ = false;
  if (point_ > 0) {
    start_fraction();
  }
  if (whole_count_ > 0) {
    lead_ = digit_count(words_[whole_count_ - 1]);
    exponent_ = lead_ - 1 + kChunkDigits * (whole_count_ - 1);
    return;
  }
  // A value below 1: its chunks of zeros are not digits of it.
  int zeros = 0;
  while ((first_ = next_fraction()) == 0) {
    ++zeros;
  }
  first_pending_ = true;
  lead_ = digit_count(first_);
  exponent_ = -kChunkDigits * zeros - (kChunkDigits - lead_) - 1;
}

std::uint32_t Expansion::next() {
  if (whole_next_ < whole_count_) {
    return words_[whole_count_ - 1 - whole_next_++];
  }
  if (first_pending_) {
    first_pending_ = false;
    return first_;
  }
  return low_ <= top_ ? next_fraction() : 0;
}

bool Expansion::more() const {
  return whole_count_ - 1 - whole_next_ >= whole_last_ || first_pending_ ||
         low_ <= top_;
}

namespace {

// What a pass over the digits up to a cut finds: the digits past the cut,
// the last digit kept, and the last kept that is not 9 and not 0 (-1 for
// none).
struct Scan {
  Rest rest;
  unsigned last_digit;
  int last_not_nine;
  int last_nonzero;
};

// The pass over the first `kept` digits and the one after them, the first
// chunks held on the way.
Scan scan_to_cut(Expansion &expansion, int kept, LongRounding &rounding) {
  Scan scan{Rest::kZero, 0, -1, -1};
  int base = 0;
  int size = expansion.lead();
  for (;;) {
    const std::uint32_t chunk = expansion.next();
    if (rounding.held_count < LongRounding::kHeld) {
      rounding.held[rounding.held_count++] = chunk;
    }
    const int end = base + size;
    const int portion = std::min(end, kept) - base;
    if (portion > 0) {
      const std::uint32_t digits = chunk / chunk_power(size - portion);
      const int at = base + portion - 1;
      scan.last_digit = digits % 10;
      scan.last_not_nine =
          last_other(digits, at, 9, portion, scan.last_not_nine);
      scan.last_nonzero = last_other(digits, at, 0, portion, scan.last_nonzero);
    }
    if (end > kept) {
      const int power = end - kept - 1;
      const bool below = chunk % chunk_power(power) != 0 || expansion.more();
      scan.rest = rest_after(chunk / chunk_power(power) % 10,
                             below ? Rest::kBelowHalf : Rest::kZero);
      return scan;
    }
    if (!expansion.more()) {
      return scan; // only zeros follow
    }
    base = end;
    size = kChunkDigits;
  }
}

} // namespace

void round_long_digits(Expansion &expansion, Cut cut, bool negative,
                       Rounding mode, LongRounding &rounding) {
  const int first = expansion.exponent();
  const int kept = cut.fixed ? first + 1 + cut.count : cut.count;
  rounding = LongRounding{};
  // A value wholly past the cut is below half its last place.
  const Scan scan = kept >= 0 ? scan_to_cut(expansion, kept, rounding)
                              : Scan{Rest::kBelowHalf, 0, -1, -1};
  const int last_not_nine = scan.last_not_nine;
  const bool up = rounds_up(scan.rest, kept > 0 && scan.last_digit % 2 != 0,
                            negative, mode);
  rounding.exponent = first;
  rounding.lead = expansion.lead();
  if (kept <= 0) {
    // Nothing kept: the value is zero, or one in the last place of the cut.
    rounding.none = !up;
    rounding.one = up;
    rounding.exponent = -cut.count;
  } else if (!up) {
    rounding.copied = kept;
    rounding.last_nonzero = scan.last_nonzero;
  } else if (last_not_nine < 0) {
    rounding.one = true;
    rounding.carried = true;
    rounding.exponent = first + 1;
  } else {
    rounding.copied = last_not_nine;
    rounding.up = true;
    rounding.last_nonzero = last_not_nine;
  }
}

namespace {

constexpr int kMostQuickLongDigits = 18;

// 5^q to 128 bits, from a row of long_powers_of_five.h times one of
// powers_of_five.h, and the units of its last bit its error stays below:
// 3 for the second's alone; with a product of the two, each below a
// unit more, 9 once it is shifted up to its top bit.
bool long_power_of_five(int q, Power &power, int &error) {
  error = 3;
  if (q >= kSmallestPower && q <= kLargestPower) {
    power = power_of_five(q);
    return true;
  }
  const int rows =
      q > 0 ? q / kLongPowerStep : (kLongPowerStep - 1 - q) / kLongPowerStep;
  if (rows > kLongPowerRows) {
    return false;
  }
  const PowerOfFive &row =
      q > 0 ? kLongPowersOfFive[rows - 1] : kLongInversePowersOfFive[rows - 1];
  const Power fine =
      power_of_five(q - (q > 0 ? 1 : -1) * kLongPowerStep * rows);
  const Number product = multiply_wide(row.high, row.low, fine.high, fine.low);
  const int shift = product.word[3] >> 63 != 0 ? 0 : 1;
  power.high =
      product.word[3] << shift | (shift != 0 ? product.word[2] >> 63 : 0);
  power.low =
      product.word[2] << shift | (shift != 0 ? product.word[1] >> 63 : 0);
  power.binary = row.binary + fine.binary + 128 - shift;
  power.exact = false;
  error = 10;
  return true;
}

// floor(e * log10(2)), near enough for every long double's exponent.
int floor_log10_of_two_to(int exponent) {
  const std::int64_t product = std::int64_t{exponent} * 1292913986;
  return static_cast<int>(product >= 0 ? product >> 32
                                       : -((-product + 0xffffffff) >> 32));
}

// A mantissa with its top bit at bit 127, and its exponent.
struct LongNormal {
  std::uint64_t high;
  std::uint64_t low;
  int exponent;
};

LongNormal normal_of(const LongBinary &value) {
  std::uint64_t high =
      std::uint64_t{value.mantissa[3]} << 32 | value.mantissa[2];
  std::uint64_t low =
      std::uint64_t{value.mantissa[1]} << 32 | value.mantissa[0];
  int shift = 0;
  if (high == 0) {
    high = low;
    low = 0;
    shift = 64;
  }
  const int more = __builtin_clzll(high);
  if (more != 0) {
    high = high << more | low >> (64 - more);
    low <<= more;
  }
  return {high, low, value.exponent - shift - more};
}

// The whole part of the value * 10^q, below 2^64, and what lies past it;
// false where the product cannot tell.
bool long_scale(const LongNormal &value, int q, std::uint64_t &whole,
                Rest &rest) {
  Power power;
  int error;
  if (!long_power_of_five(q, power, error)) {
    return false;
  }
  const Number product =
      multiply_wide(value.high, value.low, power.high, power.low);
  const int point = -(power.binary + value.exponent + q);
  if (point < 192) {
    return false; // the whole part may not fit a word
  }
  if (point >= 256) {
    // Below 2^256 times 2^-259, with its error: below a half.
    whole = 0;
    rest = Rest::kBelowHalf;
    return point >= 259;
  }
  whole = bits_from(product, point);
  if (power.exact) {
    rest = rest_below(product, point);
    return true;
  }
  // The value lies in [product, product + error * 2^128): that span must
  // hold no boundary of a half.
  Number end = product;
  end.word[2] += static_cast<std::uint64_t>(error);
  end.word[3] += end.word[2] < product.word[2] ? 1 : 0;
  const int half = point - 1;
  if (end.word[3] < product.word[3] || zero_below(product, half) ||
      !same_from(end, product, half)) {
    return false;
  }
  rest = bit_of(product, half) ? Rest::kAboveHalf : Rest::kBelowHalf;
  return true;
}

} // namespace

bool quick_long_digits(const LongBinary &value, Cut cut, bool negative,
                       Rounding mode, Digits &digits) {
  const LongNormal normal = normal_of(value);
  std::uint64_t whole;
  Rest rest;
  digits.count = 0;
  digits.carried = false;
  if (cut.fixed) {
    if (!long_scale(normal, cut.count, whole, rest) ||
        whole >= kPowersOfTen[19]) {
      return false;
    }
    whole += rounds_up(rest, whole % 2 != 0, negative, mode) ? 1 : 0;
    if (whole != 0) {
      set_digits(digits, whole, digit_count(whole) - 1 - cut.count);
    }
    return true;
  }
  const int count = cut.count;
  const int exponent = floor_log10_of_two_to(normal.exponent + 127);
  if (count > kMostQuickLongDigits ||
      !long_scale(normal, count - 1 - exponent, whole, rest)) {
    return false;
  }
  return settle_significant(whole, rest, count, exponent, negative, mode,
                            digits);
}

} // namespace tav::format
