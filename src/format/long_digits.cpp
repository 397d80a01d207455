// SPDX-License-Identifier: MIT
// A long double's exact expansion, chunk by chunk, and where a cut rounds
// it: the whole part made in chunks by doubling them 32 bits at a time,
// the fraction multiplied up by 10^9, in 32-bit words, so that i386 does
// as the 64-bit hosts do.
#include "format/long_digits.h"

#include <algorithm>
#include <cstring>

namespace tav::format {
namespace {

constexpr int kWordBits = 32;

// Divides the number in words (size of them in use) by 10^9, giving the
// remainder.
std::uint32_t divide_chunk(std::uint32_t *words, int &size) {
  std::uint64_t remainder = 0;
  for (int i = size - 1; i >= 0; --i) {
    const std::uint64_t part = remainder << kWordBits | words[i];
    words[i] = static_cast<std::uint32_t>(part / kChunkBase);
    remainder = part % kChunkBase;
  }
  while (size > 0 && words[size - 1] == 0) {
    --size;
  }
  return static_cast<std::uint32_t>(remainder);
}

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

void round_long_digits(Expansion &expansion, Cut cut, bool negative,
                       Rounding mode, LongRounding &rounding) {
  const int first = expansion.exponent();
  const int kept = cut.fixed ? first + 1 + cut.count : cut.count;
  rounding = LongRounding{};
  int last_not_nine = -1;
  int last_nonzero = -1;
  unsigned last_digit = 0;
  Rest rest = Rest::kBelowHalf; // a value wholly past the cut
  if (kept >= 0) {
    rest = Rest::kZero;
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
        last_digit = digits % 10;
        last_not_nine = last_other(digits, at, 9, portion, last_not_nine);
        last_nonzero = last_other(digits, at, 0, portion, last_nonzero);
      }
      if (end > kept) {
        const int power = end - kept - 1;
        const bool below = chunk % chunk_power(power) != 0 || expansion.more();
        rest = rest_after(chunk / chunk_power(power) % 10,
                          below ? Rest::kBelowHalf : Rest::kZero);
        break;
      }
      if (!expansion.more()) {
        break; // only zeros follow
      }
      base = end;
      size = kChunkDigits;
    }
  }
  const bool up =
      rounds_up(rest, kept > 0 && last_digit % 2 != 0, negative, mode);
  rounding.exponent = first;
  if (kept <= 0) {
    // Nothing kept: the value is zero, or one in the last place of the cut.
    rounding.none = !up;
    rounding.one = up;
    rounding.exponent = -cut.count;
  } else if (!up) {
    rounding.copied = kept;
    rounding.last_nonzero = last_nonzero;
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

} // namespace tav::format
