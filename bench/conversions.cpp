// SPDX-License-Identifier: MIT
// Conversions into a buffer: _TAV_snprintf beside the host's snprintf and
// the fast formatters a C or C++ program may pick instead (std::to_chars,
// {fmt}'s format_to_n with a runtime and a compiled format, and
// double-conversion), in one process, round after round, each round
// timing every contestant on the same values in a turning order.
//
//   tav_conversions [ROUNDS] [NAME=LIBTAV.so ...]
//     ROUNDS      rounds of every contestant (default 9)
//     NAME=PATH   another build of the library, loaded beside the linked
//                 one and timed with it, as "tav NAME"
//
// Every contestant's bytes are checked against the host's snprintf on
// every value before it is timed: one that differs, or refuses a value,
// is said so in the table and not timed there. The table gives tav's
// time a call, and its rate as a ratio to each other contestant's: the
// median of the rounds' ratios, and their range.
#include <tav/stdio.h>

#include <double-conversion/double-conversion.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using Snprintf = int (*)(char *, std::size_t, const char *, ...);

// One argument of a row's call.
union Argument {
  // The row's Kind settles which member is live: hex for kHex8, integer for kLongLong, pointer for
  // kPointer, line for kLine, and real for the floating kinds. values_of writes that member and
  // the callers below read the same one, so a new kind must be added to both sides alike.
  double real;
  long long integer;
  unsigned hex;
  const void *pointer;
  int line;
};

// The switches over this enum fall to different defaults: format_of, by_fmt and by_fmt_compiled
// take an unlisted kind for the line, by_printf takes it for a double, and by_double_conversion
// declines it. A new kind therefore needs its own case in each of them.
enum class Kind { kG17, kF, kF3, kE, kHex8, kLongLong, kPointer, kLine };

const char *format_of(Kind kind) {
  switch (kind) {
  case Kind::kG17:
    return "%.17g";
  case Kind::kF:
    return "%f";
  case Kind::kF3:
    return "%.3f";
  case Kind::kE:
    return "%e";
  case Kind::kHex8:
    return "%08x";
  case Kind::kLongLong:
    return "%lld";
  case Kind::kPointer:
    return "%p";
  default:
    return "%s:%d: %s\n";
  }
}

// The longest field here is %f of a huge negative double: a sign, 309 digits, the point and 6
// decimals, 317 bytes in all. Nothing is cut short, so a returned length is also the number of
// bytes to compare.
constexpr std::size_t kRoom = 2048;

// A call by printf's rules, through the given snprintf.
int by_printf(Snprintf call, Kind kind, char *out, Argument a) {
  const char *format = format_of(kind);
  switch (kind) {
  case Kind::kHex8:
    // Each case passes the union member whose type the conversion reads. A variadic call converts
    // nothing to fit the format, so a mismatched member would be undefined behaviour.
    return call(out, kRoom, format, a.hex);
  case Kind::kLongLong:
    return call(out, kRoom, format, a.integer);
  case Kind::kPointer:
    return call(out, kRoom, format, a.pointer);
  case Kind::kLine:
    return call(out, kRoom, format, "main.c", a.line, "no such file");
  default:
    return call(out, kRoom, format, a.real);
  }
}

// The peers, each giving its length, or -1 where it refuses the value,
// or kNotItsKind for a conversion it does not make.
constexpr int kNotItsKind = -2;

// Writes no terminating null, which the check allows for by comparing just the bytes that the
// returned length covers.
int by_to_chars(Kind kind, char *out, Argument a) {
  char *const last = out + kRoom;
  std::to_chars_result r{};
  switch (kind) {
  case Kind::kG17:
    // With a precision given, to_chars follows printf's rules for the matching conversion in the C
    // locale, so general with 17 corresponds to %.17g.
    r = std::to_chars(out, last, a.real, std::chars_format::general, 17);
    break;
  case Kind::kF:
    r = std::to_chars(out, last, a.real, std::chars_format::fixed, 6);
    break;
  case Kind::kF3:
    r = std::to_chars(out, last, a.real, std::chars_format::fixed, 3);
    break;
  case Kind::kE:
    r = std::to_chars(out, last, a.real, std::chars_format::scientific, 6);
    break;
  case Kind::kHex8: {
    // No width in to_chars: the digits, then moved behind zeros.
    char digits[8];
    r = std::to_chars(digits, digits + 8, a.hex, 16);
    // For 0xbeef to_chars gives 4 digits, so 4 zeros go first and the digits start at out + 4.
    // Zero still gives one digit, which leaves 7 zeros. Eight bytes hold the longest 32-bit value.
    const auto size = static_cast<std::size_t>(r.ptr - digits);
    std::memset(out, '0', 8 - size);
    std::memcpy(out + 8 - size, digits, size);
    return 8;
  }
  case Kind::kLongLong:
    r = std::to_chars(out, last, a.integer);
    break;
  case Kind::kPointer:
    // to_chars writes no base prefix, so it is put down by hand and the digits start two bytes in.
    // The length at the end is taken from out and so counts the prefix.
    out[0] = '0';
    out[1] = 'x';
    r = std::to_chars(out + 2, last,
                      reinterpret_cast<std::uintptr_t>(a.pointer), 16);
    break;
  case Kind::kLine: {
    char *p = out;
    std::memcpy(p, "main.c:", 7);
    p = std::to_chars(p + 7, last, a.line).ptr;
    std::memcpy(p, ": no such file\n", 15);
    return static_cast<int>(p + 15 - out);
  }
  }
  // The error code is set when the digits do not fit before last. Cases that already returned
  // their own length do not come here.
  return r.ec == std::errc{} ? static_cast<int>(r.ptr - out) : -1;
}

// format_to_n returns in size the length of the whole text even if it had to cut it at n, as
// snprintf does, so the lengths compare directly. It adds no null, and n leaves out the last byte
// of the room, as snprintf would for its null.
int by_fmt(Kind kind, char *out, Argument a) {
  const std::size_t n = kRoom - 1;
  switch (kind) {
  case Kind::kG17:
    return static_cast<int>(fmt::format_to_n(out, n, "{:.17g}", a.real).size);
  case Kind::kF:
    return static_cast<int>(fmt::format_to_n(out, n, "{:f}", a.real).size);
  case Kind::kF3:
    return static_cast<int>(fmt::format_to_n(out, n, "{:.3f}", a.real).size);
  case Kind::kE:
    return static_cast<int>(fmt::format_to_n(out, n, "{:e}", a.real).size);
  case Kind::kHex8:
    return static_cast<int>(fmt::format_to_n(out, n, "{:08x}", a.hex).size);
  case Kind::kLongLong:
    return static_cast<int>(fmt::format_to_n(out, n, "{}", a.integer).size);
  case Kind::kPointer:
    // fmt::ptr marks the argument as an address to print, which comes out as 0x and lower-case
    // hexadecimal digits.
    return static_cast<int>(
        fmt::format_to_n(out, n, "{}", fmt::ptr(a.pointer)).size);
  default:
    return static_cast<int>(fmt::format_to_n(out, n, "{}:{}: {}\n", "main.c",
                                             a.line, "no such file")
                                .size);
  }
}

// FMT_COMPILE needs the format as a literal where it is used, so each case spells out its own and
// cannot take it from a table. The formats must stay the same as those of by_fmt for the two
// columns to compare.
int by_fmt_compiled(Kind kind, char *out, Argument a) {
  const std::size_t n = kRoom - 1;
  switch (kind) {
  case Kind::kG17:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{:.17g}"), a.real).size);
  case Kind::kF:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{:f}"), a.real).size);
  case Kind::kF3:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{:.3f}"), a.real).size);
  case Kind::kE:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{:e}"), a.real).size);
  case Kind::kHex8:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{:08x}"), a.hex).size);
  case Kind::kLongLong:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{}"), a.integer).size);
  case Kind::kPointer:
    return static_cast<int>(
        fmt::format_to_n(out, n, FMT_COMPILE("{}"), fmt::ptr(a.pointer)).size);
  default:
    return static_cast<int>(fmt::format_to_n(out, n, FMT_COMPILE("{}:{}: {}\n"),
                                             "main.c", a.line, "no such file")
                                .size);
  }
}

// double-conversion set to printf's forms: an exponent's sign always and
// two digits at least; %g's choice of form, and no zeros at its end.
int by_double_conversion(Kind kind, char *out, Argument a) {
  using double_conversion::DoubleToStringConverter;
  // Being static, the converter is built on the first call, which falls in the byte check and not
  // in a timed pass. The 4 lets ToPrecision write 0.0001, four leading zeros counting the one
  // before the point, but sends 0.00001 to the exponent form, as %g does. The 0 after it does the
  // same for numbers with more than 17 digits before the point, and the 2 is the least exponent
  // width. The -4 and 17 serve ToShortest, which is not called here.
  static const DoubleToStringConverter converter(
      DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
          DoubleToStringConverter::NO_TRAILING_ZERO,
      "inf", "nan", 'e', -4, 17, 4, 0, 2);
  double_conversion::StringBuilder builder(out, static_cast<int>(kRoom));
  bool made = false;
  switch (kind) {
  case Kind::kG17:
    made = converter.ToPrecision(a.real, 17, &builder);
    break;
  case Kind::kF:
    // ToFixed gives up on values of 10^60 and more and returns false, which ends as -1, a refusal.
    made = converter.ToFixed(a.real, 6, &builder);
    break;
  case Kind::kF3:
    made = converter.ToFixed(a.real, 3, &builder);
    break;
  case Kind::kE:
    made = converter.ToExponential(a.real, 6, &builder);
    break;
  default:
    return kNotItsKind;
  }
  // The length has to be read before Finalize, which adds the null and closes the builder to
  // further use.
  const int size = builder.position();
  builder.Finalize();
  return made ? size : -1;
}

// The values of a row.
std::uint64_t next_random(std::uint64_t &state) {
  // A xorshift generator. Zero would map to itself for good, so the state must start from
  // something else; from there it can never reach zero.
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
double double_of(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr std::size_t kValues = 4096;

// The first four fill the real member and belong with the floating kinds. kIntegers leaves the
// choice of member to the kind.
enum class Inputs {
  kRandomBits,
  kMeasurements,
  kSmallIntegers,
  kHugeAndTiny,
  kIntegers
};

const char *name_of(Inputs inputs) {
  switch (inputs) {
  case Inputs::kRandomBits:
    return "random bits";
  case Inputs::kMeasurements:
    return "measurements";
  case Inputs::kSmallIntegers:
    return "small integers";
  case Inputs::kHugeAndTiny:
    return "huge and tiny";
  default:
    return "";
  }
}

std::vector<Argument> values_of(Kind kind, Inputs inputs) {
  std::vector<Argument> values;
  // The seed is the same for every row and every run, so results from separate runs rest on the
  // same values.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  while (values.size() < kValues) {
    const std::uint64_t bits = next_random(state);
    Argument a{};
    switch (inputs) {
    case Inputs::kRandomBits:
      a.real = double_of(bits);
      break;
    case Inputs::kMeasurements:
      // From 0 to 999999.999 in thousandths: a remainder of 123456789 becomes 123456.789.
      a.real = static_cast<double>(bits % 1000000000U) / 1000;
      break;
    case Inputs::kSmallIntegers:
      a.real = static_cast<double>(bits % 100000U);
      break;
    case Inputs::kHugeAndTiny: {
      // Past 2^964, below 2^-963, and subnormal, a third each.
      const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
      const std::uint64_t sign = bits >> 63 << 63;
      const std::uint64_t biased = (bits >> 52 & 2047) % 60;
      const std::uint64_t third = (bits >> 40 & 0xfff) % 3;
      // The exponent field is biased by 1023. The first third runs from 1987, which is 2^964, to
      // 1987 + 59 = 2046, the last field before the 2047 of infinities and NaNs, so it stays
      // finite. A field of 0 makes the subnormals.
      const std::uint64_t exponent = third == 0   ? 1987 + biased
                                     : third == 1 ? 1 + biased
                                                  : 0;
      a.real = double_of(sign | exponent << 52 | fraction);
      break;
    }
    default:
      if (kind == Kind::kHex8) {
        a.hex = static_cast<unsigned>(bits >> 32);
      } else if (kind == Kind::kLongLong) {
        // Every length alike, either sign.
        const auto value = static_cast<long long>(bits >> 1 >> (bits % 63));
        // The first shift drops the bit that picks the sign and leaves value below 2^63, so it is
        // not negative and its negation cannot overflow. The second shift, by 0 to 62, spreads the
        // lengths.
        a.integer = (bits & 1) != 0 ? -value : value;
      } else if (kind == Kind::kPointer) {
        // The shift leaves 47 bits, and the bit set by 0x1000 keeps the pointer from being null,
        // which glibc prints as (nil) and not as digits. The pointer is printed and never
        // followed.
        a.pointer = reinterpret_cast<const void *>(
            static_cast<std::uintptr_t>(bits >> 17 | 0x1000));
      } else {
        a.line = static_cast<int>(bits % 10000);
      }
      break;
    }
    // The test on inputs comes first so that real is not read when another member is live. Random
    // bits with an exponent field of 2047 are dropped, and the loop draws again until the count is
    // full.
    if (inputs == Inputs::kIntegers || std::isfinite(a.real)) {
      values.push_back(a);
    }
  }
  return values;
}

struct Row {
  Kind kind;
  Inputs inputs;
};

// The table is printed in this order. A row must pair a floating kind with one of the floating
// inputs, and the other kinds with kIntegers.
const Row kRows[] = {
    {Kind::kG17, Inputs::kRandomBits},    {Kind::kG17, Inputs::kMeasurements},
    {Kind::kG17, Inputs::kSmallIntegers}, {Kind::kG17, Inputs::kHugeAndTiny},
    {Kind::kF, Inputs::kRandomBits},      {Kind::kF, Inputs::kMeasurements},
    {Kind::kF, Inputs::kSmallIntegers},   {Kind::kF, Inputs::kHugeAndTiny},
    {Kind::kF3, Inputs::kMeasurements},   {Kind::kF3, Inputs::kSmallIntegers},
    {Kind::kE, Inputs::kRandomBits},      {Kind::kE, Inputs::kMeasurements},
    {Kind::kE, Inputs::kSmallIntegers},   {Kind::kE, Inputs::kHugeAndTiny},
    {Kind::kHex8, Inputs::kIntegers},     {Kind::kLongLong, Inputs::kIntegers},
    {Kind::kPointer, Inputs::kIntegers},  {Kind::kLine, Inputs::kIntegers},
};

// A contestant: a name, and a call of one value into out.
struct Contestant {
  std::string name;
  // Exactly one of library and peer is set, and run picks by whether library is null.
  Snprintf library; // a build of tav, or the host's snprintf
  int (*peer)(Kind, char *, Argument);
};

int run(const Contestant &c, Kind kind, char *out, Argument a) {
  return c.library != nullptr ? by_printf(c.library, kind, out, a)
                              : c.peer(kind, out, a);
}

// Whether the contestant gives the host's bytes for every value.
bool gives_host_bytes(const Contestant &c, Kind kind,
                      const std::vector<Argument> &values, bool &refused) {
  // The buffers are shared between calls and not cleared, so what lies past the current length may
  // be left from an earlier value.
  static char expected[kRoom];
  static char got[kRoom];
  refused = false;
  for (const Argument &a : values) {
    const int want = by_printf(std::snprintf, kind, expected, a);
    const int size = run(c, kind, got, a);
    // This test must come before the next one, since kNotItsKind is negative too and would be
    // taken for a refusal. It leaves refused false, and main tells it from a difference by a
    // further call.
    if (size == kNotItsKind) {
      return false;
    }
    if (size < 0) {
      refused = true;
      return false;
    }
    // The length is compared first, so memcmp looks at as many bytes as both wrote. The null is
    // not among them.
    if (size != want ||
        std::memcmp(got, expected, static_cast<std::size_t>(want)) != 0) {
      return false;
    }
  }
  return true;
}

// Nanoseconds a call, over passes of the values.
double time_a_call(const Contestant &c, Kind kind,
                   const std::vector<Argument> &values) {
  static char out[kRoom];
  constexpr int kPasses = 3;
  const auto start = std::chrono::steady_clock::now();
  int sum = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const Argument &a : values) {
      sum += run(c, kind, out, a);
      // Tells the compiler that the bytes at out may be read here. Without it the stores of a
      // contestant inlined into this loop could be dropped as dead.
      asm volatile("" : : "r"(out) : "memory");
    }
  }
  const auto end = std::chrono::steady_clock::now();
  // Makes the sum count as used, so that the calls' results cannot be thrown away.
  asm volatile("" : : "r"(sum));
  return std::chrono::duration<double, std::nano>(end - start).count() /
         (kPasses * static_cast<double>(values.size()));
}

struct Spread {
  double median;
  double low;
  double high;
};

// Sorts its own copy. The caller's times must keep their order by round, because main pairs them
// by index after calling this. An even count gives the upper of the two middle values, so 4 values
// give the third. At least one value is needed.
Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::string format_label(Kind kind) {
  std::string label = format_of(kind);
  if (kind == Kind::kLine) {
    // format_of's text holds a real newline, which would break the table's row in two.
    label = "\"%s:%d: %s\\n\"";
  }
  return "`" + label + "`";
}

} // namespace

int main(int argc, char **argv) {
  int rounds = 9;
  // The linked build must stay at index 0: its time is the table's second column and the base of
  // the ratios.
  std::vector<Contestant> contestants = {{"tav", _TAV_snprintf, nullptr}};
  for (int i = 1; i < argc; ++i) {
    const char *equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      // An argument without an equals sign is taken as the number of rounds, and the last one
      // counts. Text that is not a number gives 0, raised to 1 so that spread_of has a value.
      rounds = std::max(1, std::atoi(argv[i]));
      continue;
    }
    // Its own symbols first, so that its calls stay within it.
    void *library = dlopen(equals + 1, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    void *symbol =
        library != nullptr ? dlsym(library, "_TAV_snprintf") : nullptr;
    if (symbol == nullptr) {
      std::fprintf(stderr, "tav_conversions: %s: %s\n", equals + 1, dlerror());
      return 1;
    }
    // The library is never closed, as its function is called until the program ends.
    contestants.push_back(
        {"tav " +
             std::string(argv[i], static_cast<std::size_t>(equals - argv[i])),
         reinterpret_cast<Snprintf>(symbol), nullptr});
  }
  // Taken before the peers are added, so that an index below it means a build of the library.
  const std::size_t builds = contestants.size();
  contestants.push_back({"snprintf", std::snprintf, nullptr});
  contestants.push_back({"std::to_chars", nullptr, by_to_chars});
  contestants.push_back({"{fmt}", nullptr, by_fmt});
  contestants.push_back({"{fmt} compiled", nullptr, by_fmt_compiled});
  contestants.push_back({"double-conversion", nullptr, by_double_conversion});

  std::printf("tav's rate as a ratio to each contestant's: the median of "
              "%d rounds (range); tav's time a call\n\n",
              rounds);
  std::printf("| format, inputs | tav ns |");
  for (std::size_t c = 1; c < contestants.size(); ++c) {
    std::printf(" %s |", contestants[c].name.c_str());
  }
  std::printf("\n|---|---|");
  for (std::size_t c = 1; c < contestants.size(); ++c) {
    std::printf("---|");
  }
  std::printf("\n");
  int failures = 0;
  static char scratch[kRoom];
  for (const Row &row : kRows) {
    const std::vector<Argument> values = values_of(row.kind, row.inputs);
    std::vector<std::string> notes(contestants.size());
    std::vector<bool> timed(contestants.size());
    for (std::size_t c = 0; c < contestants.size(); ++c) {
      bool refused;
      timed[c] = gives_host_bytes(contestants[c], row.kind, values, refused);
      if (!timed[c]) {
        notes[c] = refused ? "refuses" : "differs";
        // A conversion the peer does not make also arrives here with refused false. One more call,
        // on the first value, tells it from a real difference, and its cell is left blank.
        if (!refused &&
            run(contestants[c], row.kind, scratch, values[0]) == kNotItsKind) {
          notes[c] = "";
        }
        if (c < builds) {
          ++failures; // a build of the library must give the host's bytes
        }
      }
    }
    // With no time for the linked build there is nothing to divide by, so the row ends here.
    if (!timed[0]) {
      std::printf("| %s %s | differs |\n", format_label(row.kind).c_str(),
                  name_of(row.inputs));
      continue;
    }
    std::vector<std::vector<double>> times(contestants.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < contestants.size(); ++k) {
        // With the six contestants of a run without extra builds, round 0 goes 0 to 5 and round 1
        // goes 1, 2, 3, 4, 5, 0, so that none keeps the same place or the same neighbour before
        // the round's start.
        const std::size_t c =
            (k + static_cast<std::size_t>(round)) % contestants.size();
        if (timed[c]) {
          // Adds one time in each round, so the index in times[c] is the round's number. The
          // ratios below depend on it.
          times[c].push_back(time_a_call(contestants[c], row.kind, values));
        }
      }
    }
    const Spread own = spread_of(times[0]);
    std::printf("| %s %s | %.1f |", format_label(row.kind).c_str(),
                name_of(row.inputs), own.median);
    for (std::size_t c = 1; c < contestants.size(); ++c) {
      if (!timed[c]) {
        std::printf(" %s |", notes[c].empty() ? "" : notes[c].c_str());
        continue;
      }
      std::vector<double> ratios;
      for (int round = 0; round < rounds; ++round) {
        // The other's time over tav's is tav's rate over the other's: 100 ns against tav's 50
        // gives 2.00, tav being twice as fast. Both times come from the same round, so a slow
        // spell of the machine largely cancels out.
        ratios.push_back(times[c][static_cast<std::size_t>(round)] /
                         times[0][static_cast<std::size_t>(round)]);
      }
      const Spread ratio = spread_of(ratios);
      std::printf(" %.2f (%.2f-%.2f) |", ratio.median, ratio.low, ratio.high);
    }
    std::printf("\n");
    // Shows each finished row at once even when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  // Peers that differ or refuse do not fail the run. A build of the library that does so in any
  // row makes the exit status 1.
  return failures == 0 ? 0 : 1;
}
