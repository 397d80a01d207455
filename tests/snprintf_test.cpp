// SPDX-License-Identifier: MIT
// Output into a caller's buffer, against the host's snprintf given the same
// call: the result, the bytes up to the size, the NUL, nothing past the
// size, and errno, at every size around the output's length.
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
int an_object; // an address for %p
const std::string kLong(10000, 'l');

// The same call into a buffer through the library and through the host.
struct Case {
  const char *name;
  std::function<int(char *, std::size_t)> ours;
  std::function<int(char *, std::size_t)> host;
};

#define TAV_CASE(name, ...)                                                    \
  Case {                                                                       \
    name,                                                                      \
        [](char *b, std::size_t n) {                                           \
          return _TAV_snprintf(b, n, __VA_ARGS__);                             \
        },                                                                     \
        [](char *b, std::size_t n) {                                           \
          return std::snprintf(b, n, __VA_ARGS__);                             \
        }                                                                      \
  }

// The va_list form, as a program's own wrapper calls it.
int ours_through_list(char *buffer, std::size_t size, const char *format, ...)
    TAV_PRINTF_LIKE(3, 4);
int ours_through_list(char *buffer, std::size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _TAV_vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

// Numbered arguments and %m are POSIX's and GNU's, beyond ISO C++.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wformat-truncation"
const Case kCases[] = {
    TAV_CASE("plain text", "%s", "no conversion but this one"),
    TAV_CASE("a line", "%s:%d: %s\n", "main.c", 42, "No such file"),
    TAV_CASE("integers", "%+05d|%-8x|%#o|%.3u|%lld|%hhd|%zu|%#X|% i", 42, 255U,
             8U, 7U, -9000000000LL, 300, std::size_t{12345}, 48879U, 7),
    TAV_CASE("long integers at the ends of their range",
             "%ld|%lld|%li|%lli|%lu", LONG_MIN, LLONG_MIN, LONG_MAX, LLONG_MAX,
             ULONG_MAX),
    TAV_CASE("a long long alone", "%lld", LLONG_MIN),
    TAV_CASE("short hexadecimal fields", "%x|%X|%02x|%08X|%09x|%01x|%0x",
             0xabcU, 0xABCU, 0x5U, 0xdeadbeefU, 0xffffffffU, 0U, 0x7U),
    TAV_CASE("an eight-digit hexadecimal field alone", "%08x", 0xc0ffeeU),
    TAV_CASE("pointers and characters", "%p|%12p|%-3c|%c", nullptr,
             static_cast<void *>(&an_object), 'x', 'y'),
    TAV_CASE("null strings", "%s|%10s|%.3s|%.8s", static_cast<char *>(nullptr),
             static_cast<char *>(nullptr), static_cast<char *>(nullptr),
             static_cast<char *>(nullptr)),
    TAV_CASE("percent", "100%% of %s%%", "it"),
    TAV_CASE("fields wider than any buffer", "[%9000d|%-5000s|%.7000x]", 1,
             "left", 3U),
    TAV_CASE("a long string", "<%s>", kLong.c_str()),
    TAV_CASE("widths and precisions from arguments", "%*d|%-*s|%.*s|%*.*u", -6,
             5, 4, "ab", 2, "abc", 8, 3, 9U),
    TAV_CASE("a conversion for the host", "%s %#d %s", "pi", 314, "ok"),
    TAV_CASE("wide strings and characters", "%ls|%s|%lc|%5ls|%-4.2ls|%C|%3S",
             L"wide", "narrow", static_cast<wint_t>('w'), L"ab", L"xyz",
             static_cast<wint_t>('C'), L"S"),
    TAV_CASE("numbered arguments for the host", "%2$s %1$s", "world", "hello"),
    TAV_CASE("long output for the host", "%s%#d", kLong.c_str(), 5),
    TAV_CASE("long doubles", "%Lf|%.3Le|%#Lg|%La", 0.5L, -3.14159L, 1e100L,
             1.0L),
    {"the va_list form",
     [](char *b, std::size_t n) {
       return ours_through_list(b, n, "%s=%d%c", "key", -1, '!');
     },
     [](char *b, std::size_t n) {
       return std::snprintf(b, n, "%s=%d%c", "key", -1, '!');
     }},
};

#pragma GCC diagnostic pop

constexpr char kGuard = '\x5a';
constexpr std::size_t kGuardSize = 64;

// The call into a buffer of `size` bytes with guard bytes after it, which
// must stay as they were.
void expect_as_host(const Case &c, std::size_t size) {
  SCOPED_TRACE(std::string(c.name) + ", size " + std::to_string(size));
  const int length = c.host(nullptr, 0);
  ASSERT_GE(length, 0);
  std::string expected(static_cast<std::size_t>(length) + 1, '\0');
  c.host(&expected[0], expected.size());
  std::string buffer(size + kGuardSize, kGuard);
  const std::string before = buffer;
  if (size > 0) {
    // The host's cut, in a buffer of the same size.
    std::string cut = before;
    c.host(&cut[0], size);
    expected = cut;
  } else {
    expected = before;
  }
  errno = EILSEQ;
  const int result = c.ours(size > 0 ? &buffer[0] : nullptr, size);
  EXPECT_EQ(result, length);
  EXPECT_EQ(errno, EILSEQ) << "a call that succeeds leaves errno";
  EXPECT_EQ(buffer.substr(0, size), expected.substr(0, size));
  EXPECT_EQ(buffer.substr(size), before.substr(size))
      << "bytes past the size were written";
}

TEST(Snprintf, IsTheHostsAtEverySizeAroundTheLength) {
  for (const Case &c : kCases) {
    const auto length = static_cast<std::size_t>(c.host(nullptr, 0));
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, length - 1, length,
          length + 1, length + 300}) {
      expect_as_host(c, size);
    }
  }
}

// Integers of every length and sign, each group of eight digits holding
// every value in each of its halves of four, and the edges of each length:
// against the host, byte for byte.
TEST(Snprintf, WritesIntegersOfEveryLengthAsTheHostDoes) {
  std::vector<unsigned long long> values;
  unsigned long long power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    values.push_back(power - 1);
    values.push_back(power);
    values.push_back(power + 1);
    power *= 10; // past 10^19, wraps: ULLONG_MAX's neighbours instead
  }
  values.push_back(ULLONG_MAX);
  for (unsigned half = 0; half < 10000; ++half) {
    const unsigned long long low = half * 10000ULL + 9999 - half;
    values.push_back(low);
    values.push_back(low * 100000000ULL + 12345678);
    values.push_back(12345678ULL * 100000000ULL + low);
    values.push_back((1234ULL * 100000000ULL + low) * 100000000ULL + low);
  }
  char ours[64];
  char host[64];
  for (const unsigned long long value : values) {
    // Both signs, with no negation that overflows.
    const auto as_signed = static_cast<long long>(value);
    const auto negated = static_cast<long long>(0 - value);
    const auto as_long = static_cast<long>(value);
    const auto long_negated = static_cast<long>(0 - value);
    const int size = std::snprintf(
        host, sizeof host, "%lld|%lld|%ld|%li|%llu|%d", as_signed, negated,
        as_long, long_negated, value, static_cast<int>(value));
    ASSERT_EQ(_TAV_snprintf(ours, sizeof ours, "%lld|%lld|%ld|%li|%llu|%d",
                            as_signed, negated, as_long, long_negated, value,
                            static_cast<int>(value)),
              size);
    ASSERT_STREQ(ours, host) << value;
  }
}

// Hexadecimal fields of every count of digits at short widths, and
// pointers of every count of digits: against the host, byte for byte.
TEST(Snprintf, WritesHexadecimalAndPointersOfEveryLengthAsTheHost) {
  char ours[64];
  char host[64];
  for (int bits = 0; bits <= 64; ++bits) {
    // The largest value of that many bits, and the smallest past it.
    const std::uint64_t top =
        bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    for (const std::uint64_t value : {top, top + 1, top / 3}) {
      const auto as_int = static_cast<unsigned>(value);
      const void *pointer =
          reinterpret_cast<const void *>(static_cast<std::uintptr_t>(value));
      const int size = std::snprintf(
          host, sizeof host, "%x|%X|%p|%02x|%04X|%08x|%09X", as_int, as_int,
          pointer, as_int, as_int, as_int, as_int);
      ASSERT_EQ(_TAV_snprintf(ours, sizeof ours, "%x|%X|%p|%02x|%04X|%08x|%09X",
                              as_int, as_int, pointer, as_int, as_int, as_int,
                              as_int),
                size);
      ASSERT_STREQ(ours, host) << value;
    }
  }
}

// %m is the library's text, as _TAV_strerror gives it, in every form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Snprintf, WritesTheTextOfErrnoForPercentM) {
  for (const int number : {ENOENT, EACCES, 4242}) {
    const char *const text = _TAV_strerror(number);
    const Case c{"%m",
                 [number](char *b, std::size_t n) {
                   errno = number;
                   const int result =
                       _TAV_snprintf(b, n, "<%m|%-40m|%.4m|%*m>", 3);
                   const int after = errno;
                   errno = EILSEQ;
                   return after == number ? result : -3;
                 },
                 [text](char *b, std::size_t n) {
                   return std::snprintf(b, n, "<%s|%-40s|%.4s|%*s>", text, text,
                                        text, 3, text);
                 }};
    const auto length = static_cast<std::size_t>(c.host(nullptr, 0));
    for (const std::size_t size : {std::size_t{0}, length - 1, length + 1}) {
      expect_as_host(c, size);
    }
  }
}

#pragma GCC diagnostic pop

// Of the library's own conversions on every host: on Windows only text,
// a bare %s, %m in every form and %% are, and mingw-w64's formatter takes a
// field of INT_MAX on its stack.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(Snprintf, OutputPastIntMaxIsEoverflowAndTheBufferKeepsItsSize) {
  errno = ENOENT;
  EXPECT_EQ(_TAV_snprintf(nullptr, 0, "%*m", INT_MAX), INT_MAX);
  for (const char *format : {"%*m%s", "%*m%%"}) {
    char buffer[16 + kGuardSize];
    std::memset(buffer, kGuard, sizeof buffer);
    errno = ENOENT;
    EXPECT_EQ(_TAV_snprintf(buffer, 16, format, INT_MAX, "s"), -1) << format;
    EXPECT_EQ(errno, EOVERFLOW) << format;
    EXPECT_EQ(std::string(buffer + 16, kGuardSize),
              std::string(kGuardSize, kGuard));
  }
}
#pragma GCC diagnostic pop
} // namespace
