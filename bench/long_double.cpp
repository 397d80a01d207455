// SPDX-License-Identifier: MIT
// long double into a buffer: builds of the library loaded side by side in
// one process with dlopen, beside the host's snprintf, each row timed in
// turn, round after round, on the same values. A row's values are random
// bits (every finite pattern the host's layout has) or measurements
// (thousandths below 10^6). Every build's bytes are checked against the
// host's first.
//
//   tav_long_double ROUNDS NAME=LIBTAV.so [NAME=LIBTAV.so ...]
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {
using Snprintf = int (*)(char *, std::size_t, const char *, ...);

// Volatile, so that the compiler must make every timed call to have its result.
volatile int sink;

// A xorshift step. The state must never be zero, which would stay zero.
std::uint64_t next_random(std::uint64_t &state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Random bytes as a long double, until one is finite: x87's invalid
// patterns are NaNs, and so left out with them.
long double random_long(std::uint64_t &state) {
  for (;;) {
    // The array covers the whole object with any padding: on x86-64 that is 16 bytes, of which the
    // x87 format uses 10. Each byte is the low byte of a draw of its own.
    unsigned char bytes[sizeof(long double)];
    for (unsigned char &byte : bytes) {
      byte = static_cast<unsigned char>(next_random(state));
    }
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    // Infinities and NaNs are thrown away and new bytes drawn, so the loop ends with a finite
    // value.
    if (std::isfinite(value)) {
      return value;
    }
  }
}

constexpr std::size_t kValues = 2048;

std::vector<long double> values_of(bool random) {
  std::vector<long double> values;
  // The same seed each time means that all rows with the same choice of values get the very same
  // list, and their times can be set side by side.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  while (values.size() < kValues) {
    // The remainder is turned into long double before the division, so the quotient is rounded to
    // that type's precision and not to double's. A remainder of 1234567 gives 1234.567.
    values.push_back(
        random ? random_long(state)
               : static_cast<long double>(next_random(state) % 1000000000U) /
                     1000);
  }
  return values;
}

struct Row {
  const char *format;
  // True for random bits, false for measurements. It also takes part in choosing the number of
  // passes in time_a_call.
  bool random;
};

const Row kRows[] = {{"%Lg", true},    {"%Le", true},     {"%.17Lg", true},
                     {"%Lf", true},    {"%La", true},     {"%Lg", false},
                     {"%Le", false},   {"%.17Lg", false}, {"%Lf", false},
                     {"%.3Lf", false}, {"%La", false}};

// The longest field of the rows: the largest value's %Lf.
constexpr std::size_t kRoom = 5000;

double nanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double time_a_call(Snprintf f, const Row &row,
                   const std::vector<long double> &values) {
  static char out[kRoom];
  // A random long double written with %Lf can run to thousands of digits, so that row makes one
  // pass of 2048 calls. The others make 20 passes, or 40960 calls, to give the clock a longer
  // span.
  const int repeats = row.random && std::strchr(row.format, 'f') ? 1 : 20;
  const double start = nanoseconds();
  for (int r = 0; r < repeats; ++r) {
    for (const long double value : values) {
      sink = sink + f(out, sizeof out, row.format, value);
    }
  }
  // Divides by the calls made, passes times values, so rows with different numbers of passes are
  // on the same scale.
  return (nanoseconds() - start) / (repeats * static_cast<double>(kValues));
}

bool same_as_host(Snprintf f, const Row &row,
                  const std::vector<long double> &values) {
  static char got[kRoom];
  static char expected[kRoom];
  for (const long double value : values) {
    // Both buffers hold the longest field with its null, so neither text is cut and strcmp sees
    // the whole of each. The returned lengths must agree as well as the bytes.
    const int own = f(got, sizeof got, row.format, value);
    const int host =
        std::snprintf(expected, sizeof expected, row.format, value);
    if (own != host || std::strcmp(got, expected) != 0) {
      return false;
    }
  }
  return true;
}

struct Spread {
  double median, low, high;
};

// Works on a copy, so the caller's times stay as they were. An even count takes the upper middle
// value as its median.
Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tav_long_double ROUNDS NAME=LIBTAV.so ...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::string> names;
  std::vector<Snprintf> calls;
  for (int i = 2; i < argc; ++i) {
    const char *equals = std::strchr(argv[i], '=');
    // Binds all symbols at load, which keeps lookups out of the timing, and keeps each build's
    // symbols to itself, so the same name can be fetched from every one.
    void *library =
        equals != nullptr ? dlopen(equals + 1, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void *symbol =
        library != nullptr ? dlsym(library, "_TAV_snprintf") : nullptr;
    if (symbol == nullptr) {
      std::fprintf(stderr, "tav_long_double: %s: %s\n", argv[i], dlerror());
      return 1;
    }
    // The part before the first equals sign is the column's heading. It is stored at the same
    // index as the function below.
    names.emplace_back(argv[i], static_cast<std::size_t>(equals - argv[i]));
    calls.push_back(reinterpret_cast<Snprintf>(symbol));
  }
  // The host comes last, after all the builds, and goes through the same check and timing as they
  // do.
  names.emplace_back("the host's snprintf");
  calls.push_back(std::snprintf);
  // LDBL_MANT_DIG tells which layout was measured: 64 for x87's extended format, 113 for IEEE
  // quadruple.
  std::printf("long double of %d bits; ns a call: the median of %d rounds "
              "(range)\n\n| format | values |",
              LDBL_MANT_DIG, rounds);
  for (const std::string &name : names) {
    std::printf(" %s |", name.c_str());
  }
  std::printf("\n|---|---|");
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::printf("---|");
  }
  std::printf("\n");
  for (const Row &row : kRows) {
    const std::vector<long double> values = values_of(row.random);
    std::vector<std::vector<double>> times(calls.size());
    std::vector<bool> same(calls.size());
    for (std::size_t c = 0; c < calls.size(); ++c) {
      // The check comes before any timing of the row. A build that fails it is still timed, and
      // its cell says so.
      same[c] = same_as_host(calls[c], row, values);
    }
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < calls.size(); ++k) {
        // Each round starts one contestant further on, so with three of them round 2 goes 2, 0, 1
        // and no one always runs first.
        const std::size_t c =
            (k + static_cast<std::size_t>(round)) % calls.size();
        times[c].push_back(time_a_call(calls[c], row, values));
      }
    }
    std::printf("| `%s` | %s |", row.format,
                row.random ? "random bits" : "measurements");
    for (std::size_t c = 0; c < calls.size(); ++c) {
      const Spread s = spread_of(times[c]);
      // Both formats take the same three numbers, so the arguments serve whichever is chosen.
      std::printf(same[c] ? " %.1f (%.1f-%.1f) |"
                          : " %.1f (%.1f-%.1f), not the host's bytes |",
                  s.median, s.low, s.high);
    }
    std::printf("\n");
  }
  return 0;
}
