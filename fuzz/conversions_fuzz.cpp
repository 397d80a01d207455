// SPDX-License-Identifier: MIT
// Differential fuzzing of the library's own conversions: formats and
// arguments drawn from the input are written through the real library,
// with descriptor 2 sent to a file and into buffers of each size around the
// output's length, and the bytes, the result and errno are checked against
// the host's vsnprintf given the same call.
//
// Input: a byte that chooses the argument type every conversion of the
// call takes (int, long, long long, intmax_t, size_t, ptrdiff_t, a pointer,
// a string, a double, a wide string or a wide character) and how many
// conversions there are (1 to 3), a byte that
// chooses which of them take a '*' width and a '*' precision, then for each
// conversion its flags, width, precision, length and conversion character,
// the '*' arguments and the value, and text between them. Flags that the C
// standard leaves undefined for a conversion are drawn too: the library
// leaves those to the host, which this checks as well. A double is drawn
// from random bits or from the values at the edges, and its call runs in
// a rounding mode drawn from a byte after the first; wide ones, in the C
// locale or C.UTF-8, as a byte after the first chooses.
#include <tav/stdio.h>

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <locale.h>
#include <unistd.h>

#include "against_host.h"

namespace {
// The input, read a byte at a time; past its end, zeros.
class Input {
public:
  Input(const std::uint8_t *data, std::size_t size)
      : data_(data), size_(size) {}
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t word() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value = value << 8 | byte();
    }
    return value;
  }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The types a conversion's value is given as, with the length and the
// conversions that take each.
enum Kind {
  kInt,
  kLong,
  kLongLong,
  kMax,
  kSize,
  kDifference,
  kPointer,
  kString,
  kDouble,
  kWideString,
  kWideCharacter,
  kLongDouble,
  kKinds
};

const char *const kLengths[kKinds][3] = {
    {"", "hh", "h"}, {"l", "l", "l"}, {"ll", "ll", "ll"}, {"j", "j", "j"},
    {"z", "z", "z"}, {"t", "t", "t"}, {"", "", ""},       {"", "", ""},
    {"", "l", ""},   {"l", "l", "l"}, {"l", "l", "l"},    {"L", "L", "L"}};
const char *const kConversions[kKinds] = {
    "diouxXc", "diouxX", "diouxX",   "diouxX", "diouxX", "diouxX",
    "p",       "s",      "fFeEgGaA", "s",      "c",      "fFeEgGaA"};

// The doubles at the edges: zeros, the smallest and largest of each kind,
// a tie, values whose digits are hard to round, and what is not a number.
const double kEdges[] = {0.0,          -0.0,
                         5e-324,       0x0.fffffffffffffp-1022,
                         DBL_MIN,      DBL_MAX,
                         0.5,          2.5,
                         1e23,         9007199254740993.0,
                         0.1,          999999.5,
                         9.9999995e-5, HUGE_VAL,
                         -HUGE_VAL,    std::nan(""),
                         -std::nan("")};

constexpr int kRoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD,
                                  FE_TOWARDZERO};

const std::string kLongString(5000, 'q');
const char *const kStrings[] = {"", "abc", "a longer string, 36 bytes of it...",
                                kLongString.c_str(), nullptr};

// Wide texts of each length of UTF-8, one past the output's buffer, and
// characters no codeset has.
const std::wstring kLongWide(5000, L'\u00e9');
const wchar_t *const kWideStrings[] = {L"",
                                       L"abc",
                                       L"\u00e9t\u00e9 \u20ac \U0001F600",
                                       kLongWide.c_str(),
                                       L"ok\xd800",
                                       L"a\U0010FFFFb",
                                       L"\x110000",
                                       L"\x7fffffff",
                                       nullptr};
const std::uint32_t kWideEdges[] = {0,        'w',      0x7f,       0x80,
                                    0xff,     0x7ff,    0x800,      0xd800,
                                    0xdfff,   0xdf80,   0xfffd,     0x10000,
                                    0x10ffff, 0x110000, 0x7fffffff, 0xffffffff};

// A width or precision, written in the format: up to 6000, so that some
// conversions outgrow the library's 4096-byte buffer.
std::string number(Input &in) {
  const unsigned choice = in.byte();
  const unsigned value = choice < 200 ? choice % 20 : (choice << 5) % 6000;
  return std::to_string(value);
}

// A '*' argument: small, large or negative.
int star(Input &in) {
  const unsigned choice = in.byte();
  return choice < 128 ? static_cast<int>(choice % 24) - 8
                      : static_cast<int>((choice << 5) % 6000) - 1000;
}

// long doubles at the edges, beside the doubles': the largest, and the
// smallest normal and subnormal.
const long double kLongEdges[] = {LDBL_MAX,       LDBL_MIN, LDBL_TRUE_MIN,
                                  -LDBL_TRUE_MIN, 0.1L,     9.5L};

template <class T> T value_of(Input &in, Kind kind) {
  if constexpr (std::is_same_v<T, long double>) {
    // Any bits: x87's invalid patterns among them.
    const unsigned choice = in.byte();
    if (choice < 64) {
      return choice % 2 == 0 ? kLongEdges[choice / 2 % std::size(kLongEdges)]
                             : kEdges[choice / 2 % std::size(kEdges)];
    }
    unsigned char bytes[sizeof(long double)] = {};
    for (unsigned char &byte : bytes) {
      byte = static_cast<unsigned char>(in.byte());
    }
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  } else if constexpr (std::is_floating_point_v<T>) {
    const unsigned choice = in.byte();
    if (choice < 64) {
      return kEdges[choice % std::size(kEdges)];
    }
    const std::uint64_t bits = in.word();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  } else if constexpr (std::is_same_v<T, const wchar_t *>) {
    return kWideStrings[in.byte() % std::size(kWideStrings)];
  } else if constexpr (std::is_pointer_v<T>) {
    if (kind == kString) {
      return reinterpret_cast<T>(
          const_cast<char *>(kStrings[in.byte() % std::size(kStrings)]));
    }
    const std::uint64_t bits = in.word();
    return bits % 4 == 0
               ? nullptr
               : reinterpret_cast<T>(static_cast<std::uintptr_t>(bits));
  } else if (kind == kWideCharacter) {
    const unsigned choice = in.byte();
    return static_cast<T>(choice < 128
                              ? kWideEdges[choice % std::size(kWideEdges)]
                              : in.word() >> (in.byte() % 64));
  } else {
    return static_cast<T>(in.word() >> (in.byte() % 64));
  }
}

// One conversion's format and its arguments: '*' width, '*' precision,
// then the value, each there as chosen.
template <class T, bool Width, bool Precision>
auto conversion(Input &in, Kind kind, std::string &format) {
  static const char kFlags[] = "-+ #0";
  // A wide conversion takes '-' alone, and %lc no precision: the host's
  // formatter takes the others, and where it fails it writes nothing, not
  // what came before as the host's own stream gets it.
  const bool wide = kind == kWideString || kind == kWideCharacter;
  const unsigned flags = in.byte() & (wide ? 0xe1U : 0xffU) &
                         (kind == kWideCharacter ? 0xbfU : 0xffU);
  format += '%';
  for (int i = 0; i < 5; ++i) {
    if ((flags >> i & 1) != 0) {
      format += kFlags[i];
    }
  }
  if (Width) {
    format += '*';
  } else if ((flags & 0x20) != 0) {
    // A width of 0 reads as the '0' flag.
    const std::string width = number(in);
    format += wide && width == "0" ? "" : width;
  }
  if (Precision) {
    format += ".*";
  } else if ((flags & 0x40) != 0) {
    format += '.';
    if ((flags & 0x80) != 0) {
      format += number(in);
    }
  }
  const unsigned shape = in.byte();
  format += kLengths[kind][shape % 3];
  const char *const conversions = kConversions[kind];
  char conversion = conversions[(shape / 3) % std::strlen(conversions)];
  if (conversion == 'c' && kind != kWideCharacter &&
      std::strlen(kLengths[kind][shape % 3]) != 0) {
    conversion = 'd'; // %hc is no conversion at all
  }
  format += conversion;
  // Text after it: none, a little, or a %% or two.
  static const char *const kTexts[] = {"", "|", " and ", "%%", "<%%>\n"};
  format += kTexts[in.byte() % std::size(kTexts)];

  auto width = std::make_tuple(star(in));
  auto precision = std::make_tuple(star(in));
  auto value = std::make_tuple(value_of<T>(in, kind));
  if constexpr (Width && Precision) {
    return std::tuple_cat(width, precision, value);
  } else if constexpr (Width) {
    return std::tuple_cat(width, value);
  } else if constexpr (Precision) {
    return std::tuple_cat(precision, value);
  } else {
    return value;
  }
}

template <class T, bool Width, bool Precision>
void run(Input &in, Kind kind, unsigned conversions) {
  std::string format = "<";
  auto first = conversion<T, Width, Precision>(in, kind, format);
  if (conversions == 1) {
    expect_as_host(format, first);
    return;
  }
  auto second = conversion<T, Width, Precision>(in, kind, format);
  if (conversions == 2) {
    expect_as_host(format, std::tuple_cat(first, second));
    return;
  }
  auto third = conversion<T, Width, Precision>(in, kind, format);
  expect_as_host(format, std::tuple_cat(first, second, third));
}

template <class T> void run_stars(Input &in, Kind kind, unsigned conversions) {
  switch (in.byte() % (kind == kWideCharacter ? 2 : 4)) {
  case 0:
    run<T, false, false>(in, kind, conversions);
    break;
  case 1:
    run<T, true, false>(in, kind, conversions);
    break;
  case 2:
    run<T, false, true>(in, kind, conversions);
    break;
  default:
    run<T, true, true>(in, kind, conversions);
    break;
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  Input in(data, size);
  const unsigned choice = in.byte();
  const auto kind = static_cast<Kind>(choice % kKinds);
  const unsigned conversions = 1 + (choice / kKinds) % 3;
  switch (kind) {
  case kInt:
    run_stars<int>(in, kind, conversions);
    break;
  case kLong:
    run_stars<long>(in, kind, conversions);
    break;
  case kLongLong:
    run_stars<long long>(in, kind, conversions);
    break;
  case kMax:
    run_stars<std::intmax_t>(in, kind, conversions);
    break;
  case kSize:
    run_stars<std::size_t>(in, kind, conversions);
    break;
  case kDifference:
    run_stars<std::ptrdiff_t>(in, kind, conversions);
    break;
  case kPointer:
    run_stars<void *>(in, kind, conversions);
    break;
  case kDouble:
    std::fesetround(kRoundingModes[in.byte() % std::size(kRoundingModes)]);
    run_stars<double>(in, kind, conversions);
    std::fesetround(FE_TONEAREST);
    break;
  case kLongDouble:
    std::fesetround(kRoundingModes[in.byte() % std::size(kRoundingModes)]);
    run_stars<long double>(in, kind, conversions);
    std::fesetround(FE_TONEAREST);
    break;
  case kWideString:
  case kWideCharacter: {
    // The thread's locale: C or C.UTF-8.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    const bool in_utf8 = utf8 != nullptr && in.byte() % 2 == 0;
    if (in_utf8) {
      uselocale(utf8);
    }
    if (kind == kWideString) {
      run_stars<const wchar_t *>(in, kind, conversions);
    } else {
      run_stars<std::wint_t>(in, kind, conversions);
    }
    uselocale(LC_GLOBAL_LOCALE);
    break;
  }
  default:
    run_stars<const char *>(in, kind, conversions);
    break;
  }
  return 0;
}
