// SPDX-License-Identifier: MIT
// 2^32, 2^64, ... 2^960 in decimal, in chunks of nine digits, least
// significant first: a double's integer part past 2^85 is its top bits
// times one of them, so its decimal digits come from one product of few
// chunks by one row, not from dividing 1024 bits by 10^9 again and again.
// Made by the compiler: 513 chunks, 2 052 bytes.
#ifndef TAV_SRC_FORMAT_POWERS_OF_TWO_H
#define TAV_SRC_FORMAT_POWERS_OF_TWO_H

#include <cstdint>

#include "format/digits.h"

namespace tav::format {

// The rows reach 2^(32 * kTwoRows), past a double's largest exponent less
// its 53 bits: 2^971.
constexpr int kTwoRows = 30;

template <int Chunks> struct PowersOfTwo {
  std::uint32_t chunk[Chunks];
  std::uint16_t first[kTwoRows + 1]; // row j: 2^(32 j), from chunk first[j]
  std::uint8_t size[kTwoRows + 1];
};

// The rows' chunks in all, or with a table to fill, the table filled.
template <int Chunks>
constexpr int make_powers_of_two(PowersOfTwo<Chunks> *table) {
  std::uint32_t row[40] = {1};
  int size = 1;
  int total = 0;
  for (int j = 1; j <= kTwoRows; ++j) {
    std::uint64_t carry = 0;
    for (int k = 0; k < size; ++k) {
      const std::uint64_t part = (std::uint64_t{row[k]} << 32) + carry;
      row[k] = static_cast<std::uint32_t>(part % kChunkBase);
      carry = part / kChunkBase;
    }
    while (carry != 0) {
      row[size++] = static_cast<std::uint32_t>(carry % kChunkBase);
      carry /= kChunkBase;
    }
    if (table != nullptr) {
      table->first[j] = static_cast<std::uint16_t>(total);
      table->size[j] = static_cast<std::uint8_t>(size);
      for (int k = 0; k < size; ++k) {
        table->chunk[total + k] = row[k];
      }
    }
    total += size;
  }
  return total;
}

constexpr int kTwoChunks =
    make_powers_of_two<1>(static_cast<PowersOfTwo<1> *>(nullptr));

constexpr PowersOfTwo<kTwoChunks> powers_of_two() {
  PowersOfTwo<kTwoChunks> table{};
  make_powers_of_two(&table);
  return table;
}

inline constexpr PowersOfTwo<kTwoChunks> kPowersOfTwo = powers_of_two();

} // namespace tav::format

#endif // TAV_SRC_FORMAT_POWERS_OF_TWO_H
