// SPDX-License-Identifier: MIT
// The digits of an integer, written backward from the end of a room: in
// decimal two at a time from a table of the hundred pairs, in 32-bit
// arithmetic wherever the value fits it; in hexadecimal eight at a time,
// each nibble spread into a byte of a word and made a character there.
#ifndef TAV_SRC_FORMAT_INTEGERS_H
#define TAV_SRC_FORMAT_INTEGERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tav::format {

// "00" "01" ... "99": 200 bytes.
struct DigitPairs {
  char text[200];
};

constexpr DigitPairs make_digit_pairs() {
  DigitPairs pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

inline constexpr DigitPairs kDigitPairs = make_digit_pairs();

// Two digits of a value below 100, before end.
inline char *pair_backward(std::uint32_t value, char *end) {
  end -= 2;
  std::memcpy(end, kDigitPairs.text + std::size_t{2} * value, 2);
  return end;
}

// The digits of a value below 2^32, giving the first.
inline char *decimal_backward(std::uint32_t value, char *end) {
  while (value >= 100) {
    end = pair_backward(value % 100, end);
    value /= 100;
  }
  if (value >= 10) {
    return pair_backward(value, end);
  }
  *--end = static_cast<char>('0' + value);
  return end;
}

// The eight digits of a value below 10^8, leading zeros and all, the first
// at the lowest address once stored: the value cut into two halves of four
// digits, each half into two pairs and each pair into two digits, every
// lane of the word divided by one product (x * 10486 >> 20 is x / 100 below
// 10^4, x * 103 >> 10 is x / 10 below 100). No step waits on the length.
inline std::uint64_t eight_digits(std::uint32_t value) {
  std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
  std::uint64_t quotients = (x * 10486 >> 20) & 0x0000007f0000007fULL;
  x = quotients | (x - quotients * 100) << 16;
  quotients = (x * 103 >> 10) & 0x000f000f000f000fULL;
  x = quotients | (x - quotients * 10) << 8;
  x += 0x3030303030303030ULL;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(x);
#else
  return x;
#endif
}

// The digits of any value: eight at a time from the end while more are
// left, then the first eight or fewer in pairs.
inline char *decimal_backward(std::uint64_t value, char *end) {
  constexpr std::uint32_t kEight = 100000000;
  while (value >= kEight) {
    const std::uint64_t digits =
        eight_digits(static_cast<std::uint32_t>(value % kEight));
    end -= 8;
    std::memcpy(end, &digits, 8);
    value /= kEight;
  }
  return decimal_backward(static_cast<std::uint32_t>(value), end);
}

// The eight hexadecimal digits of a 32-bit value, the first at the lowest
// address once stored: nibble i spread into byte i, then each byte made
// '0' + n, or past 9, a letter.
inline std::uint64_t hex_word(std::uint32_t value, bool upper) {
  std::uint64_t x = value;
  x = (x | x << 16) & 0x0000ffff0000ffffULL;
  x = (x | x << 8) & 0x00ff00ff00ff00ffULL;
  x = (x | x << 4) & 0x0f0f0f0f0f0f0f0fULL;
  const std::uint64_t letters =
      (x + 0x0606060606060606ULL) >> 4 & 0x0101010101010101ULL;
  x +=
      0x3030303030303030ULL + letters * (upper ? 'A' - '9' - 1 : 'a' - '9' - 1);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return x;
#else
  return __builtin_bswap64(x);
#endif
}

// Eight digits as hex_word gives them, the first `count` (below 8) of them
// dropped and the rest moved up to the lowest address.
inline std::uint64_t drop_first_digits(std::uint64_t digits,
                                       std::size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return digits << (8 * count);
#else
  return digits >> (8 * count);
#endif
}

// The digits in hexadecimal, giving the first; the 16 bytes before end
// are room the words are stored in.
inline char *hex_backward(std::uint64_t value, bool upper, char *end) {
  const std::uint64_t low = hex_word(static_cast<std::uint32_t>(value), upper);
  std::memcpy(end - 8, &low, 8);
  const int bits = value == 0 ? 1 : 64 - __builtin_clzll(value);
  if (bits > 32) {
    const std::uint64_t high =
        hex_word(static_cast<std::uint32_t>(value >> 32), upper);
    std::memcpy(end - 16, &high, 8);
  }
  return end - (bits + 3) / 4;
}

// 10^0 to 10^19.
inline constexpr std::uint64_t kPowersOfTen[] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000U};

// The count of decimal digits of a value, 1 for 0: from its count of
// bits, log10(2) being near 1233 / 2^12, and one comparison.
inline std::size_t decimal_count(std::uint64_t value) {
  // value | 1 changes no count: 10^n - 1 is odd.
  const std::uint64_t odd = value | 1;
  const auto guess =
      static_cast<std::size_t>((64 - __builtin_clzll(odd)) * 1233 >> 12);
  return guess + (odd >= kPowersOfTen[guess] ? 1 : 0);
}

inline char *octal_backward(std::uint64_t value, char *end) {
  do {
    *--end = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value != 0);
  return end;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_INTEGERS_H
