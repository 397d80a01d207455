// SPDX-License-Identifier: MIT
// Powers of five to 128 bits, every 28th: 5^q = high:low * 2^binary,
// truncated. Those between are these times 5^0 to 5^27, which fit 64 bits:
// 27 rows in place of some 700, for one more product per conversion. Made
// with exact integers:
//   positive a: top 128 bits of 5^(28a)
//   negative a: floor(2^k / 5^(28a)), k such that it has 128 bits
#ifndef TAV_SRC_FORMAT_POWERS_OF_FIVE_H
#define TAV_SRC_FORMAT_POWERS_OF_FIVE_H

#include <cstdint>

namespace tav::format {

struct PowerOfFive {
  std::uint64_t high;
  std::uint64_t low;
  int binary;
};

constexpr int kPowerStep = 28;

// 5^0, 5^28, ... 5^336.
constexpr PowerOfFive kPowersOfFive[] = {
    {0x8000000000000000, 0x0000000000000000, -127},
    {0x813f3978f8940984, 0x4000000000000000, -62},
    {0x82818f1281ed449f, 0xbff8f10e7a8921a4, 3},
    {0x83c7088e1aab65db, 0x792667c6da79e0fa, 68},
    {0x850fadc09923329e, 0x03e2cf6bc604ddb0, 133},
    {0x865b86925b9bc5c2, 0x0b8a2392ba45a9b2, 198},
    {0x87aa9aff79042286, 0x90fb44d2f05d0842, 263},
    {0x88fcf317f22241e2, 0x441fece3bdf81f03, 328},
    {0x8a5296ffe33cc92f, 0x82bd6b70d99aaa6f, 393},
    {0x8bab8eefb6409c1a, 0x1ad089b6c2f7548e, 458},
    {0x8d07e33455637eb2, 0xdb0b487b6423e1e8, 523},
    {0x8e679c2f5e44ff8f, 0x570f09eaa7ea7648, 588},
    {0x8fcac257558ee4e6, 0x213a4f0aa5e8a7b1, 653},
};

// 5^-28, 5^-56, ... 5^-364.
constexpr PowerOfFive kInversePowersOfFive[] = {
    {0xfd87b5f28300ca0d, 0x8bca9d6e188853fc, -193},
    {0xfb158592be068d2e, 0xeed6e2f0f0d56712, -258},
    {0xf8a95fcf88747d94, 0x75a44c6397ce912a, -323},
    {0xf64335bcf065d37d, 0x4d4617b5ff4a16d5, -388},
    {0xf3e2f893dec3f126, 0x5a89dba3c3efccfa, -453},
    {0xf18899b1bc3f8ca1, 0xdc44e6c3cb279ac1, -518},
    {0xef340a98172aace4, 0x86fb897116c87c34, -583},
    {0xece53cec4a314ebd, 0xa4f8bf5635246428, -648},
    {0xea9c227723ee8bcb, 0x465e15a979c1cadc, -713},
    {0xe858ad248f5c22c9, 0xd1b3400f8f9cff68, -778},
    {0xe61acf033d1a45df, 0x6fb92487298e33bd, -843},
    {0xe3e27a444d8d98b7, 0xfd1b1b2308169b25, -908},
    {0xe1afa13afbd14d6d, 0x82189c09a3a1ec21, -973},
};

// The powers of ten the table reaches, either way.
constexpr int kLargestPower =
    kPowerStep * (sizeof kPowersOfFive / sizeof kPowersOfFive[0]) - 1;
constexpr int kSmallestPower =
    -kPowerStep * static_cast<int>(sizeof kInversePowersOfFive /
                                   sizeof kInversePowersOfFive[0]);

} // namespace tav::format

#endif // TAV_SRC_FORMAT_POWERS_OF_FIVE_H
