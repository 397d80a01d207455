// SPDX-License-Identifier: MIT
// Powers of five to 128 bits, every 364th, for a long double's reach:
// 5^q for q past the rows of powers_of_five.h is one of these times one of
// those, a product more. Made with exact integers, as those are:
//   positive a: top 128 bits of 5^(364a)
//   negative a: floor(2^k / 5^(364a)), k such that it has 128 bits
#ifndef TAV_SRC_FORMAT_LONG_POWERS_OF_FIVE_H
#define TAV_SRC_FORMAT_LONG_POWERS_OF_FIVE_H

#include "format/powers_of_five.h"

namespace tav::format {

constexpr int kLongPowerStep = 364;
static_assert(kLongPowerStep == kLargestPower + 1,
              "the rows step over the powers the short rows reach");

// 5^364, 5^728, ... 5^5096.
constexpr PowerOfFive kLongPowersOfFive[] = {
    {0x91315e37db165aa9, 0x2c0de8dd3d020c0c, 718},
    {0xa4b1ec80f47c84ad, 0x44b222741eb1ebbf, 1563},
    {0xbad11341265a26cb, 0x9f7165ae2b921943, 2408},
    {0xd3e8e55c3c1f43d0, 0xe47defc14a406e4f, 3253},
    {0xf05f8ef5caa2331e, 0x727544d538f3f31e, 4098},
    {0x88547abb1d8e5bd9, 0x1d73ef3eaac3c964, 4944},
    {0x9aa447b87ae313b7, 0x2c95a08e49a4c15b, 5789},
    {0xaf69bdf68fc6a740, 0x7730e00421da4d55, 6634},
    {0xc6f970ca3a705279, 0x67ce61ccfd48c510, 7479},
    {0xe1b34fb846321d04, 0x72c4d2cad73b0a7b, 8324},
    {0x8002168ab7fbb6ee, 0x3c67b6bbb284e49e, 9170},
    {0x9133bc8f2a130fe5, 0xad6a6308a8e8b557, 10015},
    {0xa4b49c49b7b3bc11, 0xfbb16e441eec585a, 10860},
    {0xbad41f6bd89cff88, 0xf55c9e4517d55e5c, 11705},
};

// 5^-364, 5^-728, ... 5^-5096.
constexpr PowerOfFive kLongInversePowersOfFive[] = {
    {0xe1afa13afbd14d6d, 0x82189c09a3a1ec21, -973},
    {0xc6f631e782d57096, 0xb0560c246f90e9e8, -1818},
    {0xaf66e177441ffdb2, 0x2c638fcbb822f998, -2663},
    {0x9aa1c1f6110c0dd0, 0x8f8857e875e7774e, -3508},
    {0x8852417037edf7da, 0x9a8a962eda71e86d, -4353},
    {0xf05ba3330181c750, 0xccfb1cc2ef1f44de, -5199},
    {0xd3e57075670581eb, 0xda84beac12680510, -6044},
    {0xbace07232df1c802, 0x7c4c65d15c614c56, -6889},
    {0xa4af3cc3695962a2, 0x9314c38af248ceac, -7734},
    {0x912effea7015b2c5, 0xc1187fa0c18adbbe, -8579},
    {0xfffbd2fc005bc986, 0x2c9af917ddc988c9, -9425},
    {0xe1abf2cd11206610, 0x1151250681d59705, -10270},
    {0xc6f2f31258e041c6, 0xafde347f46fdb9df, -11115},
    {0xaf640503eb445401, 0x60585340c95a25f8, -11960},
};

constexpr int kLongPowerRows =
    sizeof kLongPowersOfFive / sizeof kLongPowersOfFive[0];

} // namespace tav::format

#endif // TAV_SRC_FORMAT_LONG_POWERS_OF_FIVE_H
