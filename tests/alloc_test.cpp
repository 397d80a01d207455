// SPDX-License-Identifier: MIT
// Counts heap allocations made while reporting: a report whose line fits
// the writer's buffer must make none. The program stands in for malloc and
// its kin, counting calls and passing them on to the C library's own.
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>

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
}
#pragma GCC diagnostic pop
} // namespace
