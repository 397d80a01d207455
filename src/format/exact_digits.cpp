// SPDX-License-Identifier: MIT
// A double's decimal digits from its exact expansion: the integer part
// divided down by 10^9, the fraction multiplied up by 10^9, in 32-bit
// words on the stack, then cut and rounded on the digits themselves.
#include <cstdint>
#include <cstring>

#include "format/digits.h"
#include "format/powers_of_two.h"

namespace tav::format {
namespace {

// Room for the integer part of the largest double (1024 bits) or the
// fraction of the smallest (1074 bits), and a word for the product's
// carry.
constexpr int kWords = 36;
constexpr int kWordBits = 32;

// A number of up to three words as chunks, least significant first:
// gives their count.
int small_chunks(std::uint32_t *words, int size, std::uint32_t *chunks) {
  while (size > 0 && words[size - 1] == 0) {
    --size;
  }
  int count = 0;
  while (size > 0) {
    chunks[count++] = divide_chunk(words, size);
  }
  return count;
}

// The integer part, mantissa * 2^shift, as chunks at the front of digits:
// the mantissa shifted by what is left of 32, in chunks, times the row of
// 2^(32 n) for the rest (powers_of_two.h).
void integer_chunks(std::uint64_t mantissa, int shift, Digits &digits,
                    std::uint32_t *words) {
  const int row = shift / kWordBits;
  const int bit = shift % kWordBits;
  // Up to 53 bits, shifted by less than 32, span at most three words.
  const std::uint64_t low = mantissa << bit;
  words[0] = static_cast<std::uint32_t>(low);
  words[1] = static_cast<std::uint32_t>(low >> kWordBits);
  words[2] = static_cast<std::uint32_t>(bit == 0 ? 0 : mantissa >> (64 - bit));
  std::uint32_t top[3];
  const int top_count = small_chunks(words, 3, top);
  // The product, least significant first: each place a sum of at most
  // three products below 10^18, then carried.
  std::uint64_t product[kWords + 4] = {};
  int count = top_count;
  if (row == 0) {
    for (int i = 0; i < top_count; ++i) {
      product[i] = top[i];
    }
  } else {
    const std::uint32_t *const power =
        kPowersOfTwo.chunk + kPowersOfTwo.first[row];
    const int power_count = kPowersOfTwo.size[row];
    for (int i = 0; i < top_count; ++i) {
      for (int j = 0; j < power_count; ++j) {
        product[i + j] += static_cast<std::uint64_t>(top[i]) * power[j];
      }
    }
    count = top_count + power_count;
  }
  std::uint64_t carry = 0;
  for (int k = 0; k < count; ++k) {
    const std::uint64_t part = product[k] + carry;
    product[k] = part % kChunkBase;
    carry = part / kChunkBase;
  }
  while (count > 0 && product[count - 1] == 0) {
    --count;
  }
  for (int k = 0; k < count; ++k) {
    digits.chunk[k] = static_cast<std::uint32_t>(product[count - 1 - k]);
  }
  digits.count = count;
  digits.lead = digit_count(digits.chunk[0]);
  digits.exponent = digits.lead - 1 + kChunkDigits * (digits.count - 1);
}

// A fraction of `point` bits in words, from word `low` up: multiplied by
// 10^9, what reaches past the point is the next chunk of its digits.
struct Fraction {
  std::uint32_t *words;
  int point;
  int low;
  int top; // the word past the point's
};

bool is_zero(const Fraction &fraction) { return fraction.low > fraction.top; }

std::uint32_t next_chunk(Fraction &fraction) {
  std::uint32_t *const words = fraction.words;
  std::uint64_t carry = 0;
  for (int i = fraction.low; i <= fraction.top; ++i) {
    const std::uint64_t part = std::uint64_t{words[i]} * kChunkBase + carry;
    words[i] = static_cast<std::uint32_t>(part);
    carry = part >> kWordBits;
  }
  const int word = fraction.point / kWordBits;
  const int bit = fraction.point % kWordBits;
  const std::uint64_t pair = words[word] | std::uint64_t{words[word + 1]}
                                               << kWordBits;
  words[word] =
      static_cast<std::uint32_t>(pair & ((std::uint64_t{1} << bit) - 1));
  words[word + 1] = 0;
  // Each product by 10^9 adds nine zero bits at the bottom.
  while (fraction.low <= fraction.top && words[fraction.low] == 0) {
    ++fraction.low;
  }
  return static_cast<std::uint32_t>(pair >> bit);
}

// Whether the digits made so far reach the one after the cut.
bool reaches_cut(const Digits &digits, Cut cut, int fraction_digits) {
  if (cut.fixed) {
    return fraction_digits > cut.count;
  }
  return digits.count > 0 &&
         digits.lead + kChunkDigits * (digits.count - 1) > cut.count;
}

// The fraction's chunks after the integer part's, up to the digit after
// the cut; gives whether any digit after them is not zero.
bool fraction_chunks(std::uint64_t mantissa, int point, Cut cut, Digits &digits,
                     std::uint32_t *words) {
  std::memset(words, 0, sizeof(std::uint32_t) * kWords);
  const std::uint64_t bits =
      point >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << point) - 1);
  words[0] = static_cast<std::uint32_t>(bits);
  words[1] = static_cast<std::uint32_t>(bits >> kWordBits);
  Fraction fraction{words, point, 0, point / kWordBits + 1};
  while (fraction.low <= fraction.top && words[fraction.low] == 0) {
    ++fraction.low;
  }
  int fraction_digits = 0;
  int zero_chunks = 0;
  while (!is_zero(fraction) && !reaches_cut(digits, cut, fraction_digits) &&
         digits.count < Digits::kChunks - 1) {
    const std::uint32_t chunk = next_chunk(fraction);
    fraction_digits += kChunkDigits;
    if (digits.count > 0) {
      digits.chunk[digits.count++] = chunk;
    } else if (chunk == 0) {
      ++zero_chunks;
    } else {
      digits.chunk[0] = chunk;
      digits.count = 1;
      digits.lead = digit_count(chunk);
      digits.exponent =
          -kChunkDigits * zero_chunks - (kChunkDigits - digits.lead) - 1;
    }
  }
  return !is_zero(fraction);
}

// Where a digit (by index, 0 the first) lies: its chunk, and its place in
// the chunk as a power of ten.
struct Place {
  int chunk;
  int power;
};

Place place_of(const Digits &digits, int index) {
  if (index < digits.lead) {
    return {0, digits.lead - 1 - index};
  }
  const int after = index - digits.lead;
  return {1 + after / kChunkDigits, kChunkDigits - 1 - after % kChunkDigits};
}

// Adds one to the digit at index, carrying up.
void increment(Digits &digits, int index) {
  const Place place = place_of(digits, index);
  int chunk = place.chunk;
  digits.chunk[chunk] += chunk_power(place.power);
  while (chunk > 0 && digits.chunk[chunk] >= kChunkBase) {
    digits.chunk[chunk] -= kChunkBase;
    ++digits.chunk[--chunk];
  }
  if (digits.lead < kChunkDigits &&
      digits.chunk[0] >= chunk_power(digits.lead)) {
    ++digits.lead;
    ++digits.exponent;
    digits.carried = true;
  } else if (digits.chunk[0] >= kChunkBase) {
    std::memmove(digits.chunk + 1, digits.chunk,
                 sizeof(std::uint32_t) *
                     static_cast<std::size_t>(digits.count));
    digits.chunk[0] = 1;
    digits.chunk[1] -= kChunkBase;
    ++digits.count;
    digits.lead = 1;
    ++digits.exponent;
    digits.carried = true;
  }
}

// Keeps the first `kept` digits, rounded by what follows them (and by
// `more`, whether digits not made follow too).
void round_digits(Digits &digits, int kept, bool more, Cut cut, bool negative,
                  Rounding mode) {
  const int made = digits.lead + kChunkDigits * (digits.count - 1);
  if (digits.count > 0 && kept >= made) {
    return; // the expansion ends before the cut
  }
  Rest rest = Rest::kBelowHalf; // a value wholly past the cut
  if (kept >= 0) {
    const Place place = place_of(digits, kept);
    std::uint32_t &chunk = digits.chunk[place.chunk];
    const std::uint32_t below = chunk % chunk_power(place.power);
    bool nonzero = more || below != 0;
    for (int i = place.chunk + 1; i < digits.count && !nonzero; ++i) {
      nonzero = digits.chunk[i] != 0;
    }
    const unsigned digit = chunk / chunk_power(place.power) % 10;
    rest = rest_after(digit, nonzero ? Rest::kBelowHalf : Rest::kZero);
    chunk -= chunk % chunk_power(place.power + 1);
    digits.count = place.chunk + 1;
  }
  const bool odd = kept > 0 && digit_at(digits, kept - 1) % 2 != 0;
  const bool up = rounds_up(rest, odd, negative, mode);
  if (kept > 0) {
    if (up) {
      increment(digits, kept - 1);
    }
    return;
  }
  // Nothing kept: the value is zero, or one in the last place of the cut.
  digits.count = 0;
  if (up) {
    digits.chunk[0] = 1;
    digits.count = 1;
    digits.lead = 1;
    digits.exponent = -cut.count;
  }
}

} // namespace

void make_exact_digits(std::uint64_t magnitude, Cut cut, bool negative,
                       Rounding mode, Digits &digits) {
  const Binary value = binary_of(magnitude);
  std::uint32_t words[kWords];
  digits.count = 0;
  digits.lead = 1;
  digits.exponent = 0;
  digits.carried = false;
  bool more = false;
  if (value.exponent >= 0) {
    integer_chunks(value.mantissa, value.exponent, digits, words);
  } else {
    const int point = -value.exponent;
    if (point < 64 && value.mantissa >> point != 0) {
      integer_chunks(value.mantissa >> point, 0, digits, words);
    }
    more = fraction_chunks(value.mantissa, point, cut, digits, words);
  }
  if (digits.count == 0) {
    // Only zeros up to the digit after the cut: a fixed cut above the
    // first digit.
    round_digits(digits, -1, true, cut, negative, mode);
    return;
  }
  const int kept = cut.fixed ? digits.exponent + 1 + cut.count : cut.count;
  round_digits(digits, kept, more, cut, negative, mode);
}

} // namespace tav::format
