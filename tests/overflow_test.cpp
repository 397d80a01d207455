// SPDX-License-Identifier: MIT
// Output too long for the int that _TAV_fprintf gives back: the count must
// not wrap, on 32-bit builds and 64-bit builds alike. A program of its own,
// since it makes gigabytes of output and is too slow to run under valgrind;
// its own write(2) takes that output and counts it.
#include <tav/err.h>
#include <tav/stdio.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "write_hook.h"

namespace {
std::uint64_t sum(const std::vector<std::size_t> &sizes) {
  return std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
}

TEST(Overflow, OutputPastIntMaxGivesEoverflow) {
  // Three of these are more than INT_MAX bytes, and more than a 32-bit
  // size_t can count.
  constexpr std::size_t kPiece = 1500000000;
  // A vector: a 32-bit string cannot hold this much.
  std::vector<char> piece(kPiece + 1, 'x');
  piece[kPiece] = '\0';
  struct Case {
    const char *name;
    int (*call)(const char *);
    std::uint64_t written;
  };
// %#d, a flag the C standard leaves undefined, is the host formatter's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  const Case cases[] = {
      {"text and strings are written whole",
       [](const char *t) {
         return _TAV_fprintf(&_TAV_stderr_, "%s%s%s", t, t, t);
       },
       3 * static_cast<std::uint64_t>(kPiece)},
      {"the library's own conversions are written whole",
       [](const char * /*unused*/) {
         volatile int width = INT_MAX; // hidden from the compiler's checks
         return _TAV_fprintf(&_TAV_stderr_, "%*d%c", width, 7, '!');
       },
       static_cast<std::uint64_t>(INT_MAX) + 1},
      {"the host's formatter writes nothing",
       [](const char * /*unused*/) {
         volatile int width = INT_MAX;
         return _TAV_fprintf(&_TAV_stderr_, "%*s%#d", width, "", 1);
       },
       0},
  };
#pragma GCC diagnostic pop
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteHook hook;
    hook.descriptor = STDERR_FILENO;
    hook.swallows = true;
    set_write_hook(&hook);
    errno = 0;
    const int result = c.call(piece.data());
    const int error = errno;
    set_write_hook(nullptr);
    EXPECT_EQ(sum(hook.requested), c.written);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EOVERFLOW);
  }
}

// The error-message family gives no count: a line past INT_MAX bytes is
// written whole, and errno is left as it was.
TEST(Overflow, AMessageLinePastIntMaxIsWrittenWholeAndLeavesErrno) {
  constexpr std::size_t kPiece = 1500000000;
  std::vector<char> piece(kPiece + 1, 'x');
  piece[kPiece] = '\0';
  const std::function<void(const char *)> lines[] = {
      [](const char *t) { _TAV_warnx("%s%s", t, t); },
      [](const char *t) { _TAV_warn("%s%s", t, t); },
      [](const char *t) { _TAV_error(0, ENOENT, "%s%s", t, t); },
  };
  for (const auto &line : lines) {
    WriteHook hook;
    hook.descriptor = STDERR_FILENO;
    hook.swallows = true;
    set_write_hook(&hook);
    errno = EACCES;
    line(piece.data());
    const int error = errno;
    set_write_hook(nullptr);
    EXPECT_GT(sum(hook.requested), 2 * static_cast<std::uint64_t>(kPiece));
    EXPECT_EQ(error, EACCES);
  }
}

TEST(Overflow, IntMaxBytesAreStillCounted) {
  std::vector<char> piece(INT_MAX / 2 + 1, 'x');
  piece[INT_MAX / 2] = '\0';
  const std::function<int()> calls[] = {
      [&piece] {
        return _TAV_fprintf(&_TAV_stderr_, "%s%s!", piece.data(), piece.data());
      },
      [] {
        volatile int width = INT_MAX - 1;
        return _TAV_fprintf(&_TAV_stderr_, "%-*x!", width, 0xfU);
      },
  };
  for (const auto &call : calls) {
    WriteHook hook;
    hook.descriptor = STDERR_FILENO;
    hook.swallows = true;
    set_write_hook(&hook);
    errno = 0;
    const int result = call();
    const int error = errno;
    set_write_hook(nullptr);
    EXPECT_EQ(sum(hook.requested), static_cast<std::uint64_t>(INT_MAX));
    EXPECT_EQ(result, INT_MAX);
    EXPECT_EQ(error, 0);
  }
}
} // namespace
