// SPDX-License-Identifier: MIT
// Counts heap allocations made while reporting: a report whose line fits
// the writer's buffer must make none. The program stands in for malloc and
// its kin, counting calls and passing them on to the C library's own; and
// for vsnprintf, the C library's formatter, which the library's own
// conversions must never call.
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include <dlfcn.h>
#include <locale.h>

#include <signal.h>

#include <gtest/gtest.h>

#include "fixtures.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *memory, std::size_t size);
void __libc_free(void *memory);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> formatter_calls{0};

void count() {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

// Allocations counted while the callable runs, with descriptor 2 on
// /dev/null.
template <typename Calls> long allocations_during(Calls calls) {
  const NullStderr quiet;
  allocations = 0;
  formatter_calls = 0;
  counting = true;
  calls();
  counting = false;
  return allocations.load();
}
} // namespace

extern "C" void *malloc(std::size_t size) {
  count();
  return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t count_, std::size_t size) {
  count();
  return __libc_calloc(count_, size);
}
extern "C" void *realloc(void *memory, std::size_t size) {
  count();
  return __libc_realloc(memory, size);
}
extern "C" void free(void *memory) { __libc_free(memory); }
// NOLINTNEXTLINE(cert-dcl58-cpp)
extern "C" int vsnprintf(char *out, std::size_t size, const char *format,
                         va_list args) {
  using Formatter = int (*)(char *, std::size_t, const char *, va_list);
  static const auto host =
      reinterpret_cast<Formatter>(dlsym(RTLD_NEXT, "vsnprintf"));
  if (counting.load(std::memory_order_relaxed)) {
    formatter_calls.fetch_add(1, std::memory_order_relaxed);
  }
  return host(out, size, format, args);
}

namespace {
int made_nothing; // an address for %p

TEST(Allocations, NoneForReportsThatFitTheBuffer) {
  const std::string long_prefix(4000, 'p');
  const std::string fills_buffer(4095, 'f');
  const long made = allocations_during([&long_prefix, &fills_buffer] {
    for (int i = 0; i < 10000; ++i) {
      errno = ENOENT;
      _TAV_perror("open");
      _TAV_perror(nullptr);
      _TAV_perror(long_prefix.c_str());
      errno = 123456;
      _TAV_perror("unknown");
      _TAV_fprintf(&_TAV_stderr_, "%d:%s\n", i, "formatted");
      _TAV_fprintf(&_TAV_stderr_, "%c%s", '<', fills_buffer.c_str());
    }
  });
  EXPECT_EQ(made, 0);
}

// Not a literal: the compiler's checks do not know %#m.
const char *alternate_m = "%#m %#m\n";

// The signal calls in the untranslated locales, made texts included.
TEST(Allocations, NoneForSignalReports) {
  siginfo_t info{};
  info.si_signo = SIGCHLD;
  info.si_code = CLD_KILLED;
  info.si_status = SIGKILL;
  const long made = allocations_during([&info] {
    for (int i = 0; i < 1000; ++i) {
      _TAV_psignal(SIGSEGV, "crash");
      _TAV_psignal(SIGRTMIN + 1 + i % 8, nullptr);
      _TAV_psignal(4242 + i, "unknown");
      _TAV_psiginfo(&info, "child");
      (void)_TAV_signame(SIGRTMIN + 2);
      (void)_TAV_strerrorname(ENOENT);
      errno = EAGAIN;
      _TAV_fprintf(&_TAV_stderr_, alternate_m, 0);
    }
  });
  EXPECT_EQ(made, 0);
}

// The conversions the library formats itself take no memory, however
// long their output: the host's formatter would take it for the same.
TEST(Allocations, NoneForTheLibrarysOwnConversionsHoweverLong) {
  const std::string text(10000, 't');
  const long made = allocations_during([&text] {
    _TAV_fprintf(&_TAV_stderr_, "%d%s\n", 1, text.c_str());
    _TAV_fprintf(&_TAV_stderr_, "[%-9000x|%.9000ld|%*p|%.*s]\n", 255U, -1L,
                 9000, static_cast<void *>(&made_nothing), 6000, text.c_str());
    char cut[100];
    _TAV_snprintf(cut, sizeof cut, "[%-9000x|%.9000ld|%*p|%s]\n", 255U, -1L,
                  9000, static_cast<void *>(&made_nothing), text.c_str());
    _TAV_snprintf(nullptr, 0, "%s:%d: %-20s\n", text.c_str(), 1, "x");
  });
  EXPECT_EQ(made, 0);
}

// Floating point too, at every length: the host's formatter takes heap
// memory for the widest of these, and for the longest precisions.
TEST(Allocations, NoneForFloatingPoint) {
  const long made = allocations_during([] {
    for (int i = 0; i < 100; ++i) {
      const double value = (i + 1) * 1.0000001e-300;
      _TAV_fprintf(&_TAV_stderr_, "%.17g %f %e %g %a\n", value, 1e300 / (i + 1),
                   -value, 0.1 * i, value);
      _TAV_fprintf(&_TAV_stderr_, "%.1100f|%.800e|%9000.3f\n", 5e-324 * i,
                   1e-300 * i, 1.5);
      char cut[64];
      _TAV_snprintf(cut, sizeof cut, "%.1100f %.17g %20000G", 4.9e-324 * i,
                    1.0 / (i + 1), 1e300);
    }
  });
  EXPECT_EQ(made, 0);
}

std::uint64_t next_random(std::uint64_t &state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// A directive of random flags, width and precision (either maybe '*')
// for one of the conversions, its length given, each flag one the
// library takes for it.
std::string random_directive(std::uint64_t &state, const char *flags,
                             const char *length, char conversion,
                             bool precision) {
  const std::uint64_t r = next_random(state);
  std::string directive = "%";
  for (const char *flag = flags; *flag != '\0'; ++flag) {
    if ((r >> (flag - flags) & 1) != 0) {
      directive += *flag;
    }
  }
  if ((r >> 8) % 3 == 1) {
    directive += std::to_string(1 + (r >> 12) % 40); // 0 is a flag
  } else if ((r >> 8) % 3 == 2) {
    directive += '*';
  }
  if (precision && (r >> 20) % 3 == 1) {
    directive += '.' + std::to_string((r >> 24) % 60);
  } else if (precision && (r >> 20) % 3 == 2) {
    directive += ".*";
  }
  return directive + length + conversion;
}

// Formats of every conversion the library makes, with random flags,
// widths, precisions and values, into a buffer and to the stream, in the
// C and C.UTF-8 locales; and numbered ones: no allocation, and no call of
// the host's formatter.
// The call into a buffer and to the stream, given the stars the format
// has before its value.
template <class Value>
void both_ways(const std::string &format, int star, Value value) {
  char out[64];
  const char *const text = format.c_str();
  switch (std::count(format.begin(), format.end(), '*')) {
  case 0:
    (void)_TAV_snprintf(out, sizeof out, text, value);
    (void)_TAV_fprintf(&_TAV_stderr_, text, value);
    break;
  case 1:
    (void)_TAV_snprintf(out, sizeof out, text, star, value);
    (void)_TAV_fprintf(&_TAV_stderr_, text, star, value);
    break;
  default:
    (void)_TAV_snprintf(out, sizeof out, text, star, star, value);
    (void)_TAV_fprintf(&_TAV_stderr_, text, star, star, value);
    break;
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(Allocations, NoneAndNoFormatterForEveryConversionOfTheLibrarysOwn) {
  locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const long made = allocations_during([&] {
    char out[64];
    for (int i = 0; i < 20000; ++i) {
      if (utf8 != nullptr) {
        uselocale(i % 2 == 0 ? utf8 : LC_GLOBAL_LOCALE);
      }
      const std::uint64_t r = next_random(state);
      const int star = static_cast<int>(r % 50) - 10;
      static const char *const kLengths[] = {"hh", "h", "", "l"};
      switch (r >> 8 & 7) {
      case 0:
        both_ways(random_directive(state, "-+ 0'", kLengths[(r >> 12) % 4],
                                   "diouxX"[(r >> 16) % 6], true),
                  star, static_cast<int>(r));
        break;
      case 1:
        both_ways(
            random_directive(state, "-+ #0'", "ll", "oxX"[(r >> 16) % 3], true),
            star, static_cast<long long>(r));
        break;
      case 2:
      case 3: {
        double value;
        const std::uint64_t bits = next_random(state);
        std::memcpy(&value, &bits, sizeof value);
        const std::string format =
            random_directive(state, "-+ #0'", (r >> 8 & 7) == 3 ? "L" : "",
                             "fFeEgGaA"[(r >> 12) % 8], true);
        if ((r >> 8 & 7) == 3) {
          both_ways(format, star,
                    static_cast<long double>(value) *
                        (r % 2 == 0 ? LDBL_MAX / DBL_MAX : 1));
        } else {
          both_ways(format, star, value);
        }
        break;
      }
      case 4:
        if ((r >> 12) % 2 != 0) {
          both_ways(random_directive(state, "-", "l", 's', true), star,
                    L"wide \u00e9 text");
        } else {
          both_ways(random_directive(state, "-", "", 's', true), star,
                    "narrow text");
        }
        break;
      case 5:
        both_ways(
            random_directive(state, "-", (r >> 12) % 2 ? "l" : "", 'c', false),
            star, static_cast<int>('a' + r % 26));
        break;
      case 6:
        both_ways(random_directive(state, "-", "", 'p', false), star,
                  static_cast<void *>(&made_nothing));
        break;
      default:
        (void)_TAV_snprintf(out, sizeof out, "%3$s|%1$*2$.3Lf|%5$d|%4$'lld",
                            static_cast<long double>(r), star, "third",
                            static_cast<long long>(r >> 3), star);
        (void)_TAV_fprintf(&_TAV_stderr_, "%2$ls %1$+.*3$e\n",
                           static_cast<double>(r), L"numbered", star);
        break;
      }
    }
    uselocale(LC_GLOBAL_LOCALE);
  });
  if (utf8 != nullptr) {
    freelocale(utf8);
  }
  EXPECT_EQ(made, 0);
  EXPECT_EQ(formatter_calls.load(), 0);
}
#pragma GCC diagnostic pop

// %#d, a flag the C standard leaves undefined, is the host formatter's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Allocations, TheCountSeesAnAllocation) {
  // Output of the host's formatter longer than the buffer is formatted in
  // heap memory, so this shows that the count above could see one.
  const std::string text(10000, 't');
  const long made = allocations_during(
      [&text] { _TAV_fprintf(&_TAV_stderr_, "%#d%s", 5, text.c_str()); });
  EXPECT_GE(made, 1);
  EXPECT_GE(formatter_calls.load(), 1);
}
#pragma GCC diagnostic pop
} // namespace
