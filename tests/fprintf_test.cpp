// SPDX-License-Identifier: MIT
// Formatted output through the real library, read back from descriptor 2.
#include <tav/stdio.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "patterned_text.h"
#include "stderr_capture.h"

namespace {
// A program's own variadic function over the library, as a die() is.
int report(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
int report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _TAV_vfprintf(&_TAV_stderr_, format, args);
  va_end(args);
  return result;
}

// A call, and the output it must write and count.
struct Call {
  const char *name;
  std::function<int()> call;
  std::string expected;
};

// Makes each call with errno set, and checks its output, its count, and
// errno left as it was.
void expect_each(std::initializer_list<Call> calls) {
  for (const Call &c : calls) {
    SCOPED_TRACE(c.name);
    StderrCapture capture;
    errno = ENOENT;
    const int result = c.call();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(capture.finish(), c.expected);
    EXPECT_EQ(result, static_cast<int>(c.expected.size()));
  }
}

TEST(Fprintf, FormatsLikePrintfAndCountsTheBytes) {
  expect_each({
      {"literal only", [] { return _TAV_fprintf(&_TAV_stderr_, "plain"); },
       "plain"},
      {"strings",
       [] { return _TAV_fprintf(&_TAV_stderr_, "<%s|%s>", "a", "bc"); },
       "<a|bc>"},
      {"escaped percent",
       [] { return _TAV_fprintf(&_TAV_stderr_, "100%% %s%%", "x"); },
       "100% x%"},
      {"empty output", [] { return _TAV_fprintf(&_TAV_stderr_, "%s", ""); },
       ""},
      {"other conversions",
       [] {
         return _TAV_fprintf(&_TAV_stderr_, "%d %5.2f %-3s| %x %c", -42,
                             3.14159, "ab", 255U, 'z');
       },
       "-42  3.14 ab | ff z"},
      {"string with width",
       [] { return _TAV_fprintf(&_TAV_stderr_, "[%4s]", "ab"); }, "[  ab]"},
      // C99's length modifiers, which the C runtime of older Windows does
      // not take: the library's formatter does, on every host.
      {"C99 lengths",
       [] {
         return _TAV_fprintf(&_TAV_stderr_, "%zu %lld %jd %hhd %Lg",
                             static_cast<std::size_t>(7), -8LL,
                             static_cast<std::intmax_t>(9),
                             static_cast<signed char>(-1), 0.5L);
       },
       "7 -8 9 -1 0.5"},
  });
}

TEST(Fprintf, WritesLongOutputWhole) {
  const std::string text = patterned_text(3 * 1024 * 1024 + 17);
  {
    SCOPED_TRACE("strings only");
    StderrCapture capture;
    const int result = _TAV_fprintf(&_TAV_stderr_, "<%s>", text.c_str());
    EXPECT_EQ(capture.finish(), "<" + text + ">");
    EXPECT_EQ(result, static_cast<int>(text.size() + 2));
  }
  {
    SCOPED_TRACE("with a number");
    StderrCapture capture;
    const int result = _TAV_fprintf(&_TAV_stderr_, "%d%s", 7, text.c_str());
    EXPECT_EQ(capture.finish(), "7" + text);
    EXPECT_EQ(result, static_cast<int>(text.size() + 1));
  }
}

TEST(Fprintf, NullStringIsWrittenAsNull) {
  const char *volatile null = nullptr; // hidden from the compiler's checks
  const std::string text = patterned_text(5000);
  struct Case {
    const char *name;
    std::function<int()> call;
    std::string expected;
  };
  const Case cases[] = {
      {"output that leaves in one write",
       [&null] { return _TAV_fprintf(&_TAV_stderr_, "<%s>", null); },
       "<(null)>"},
      {"streamed output",
       [&null, &text] {
         return _TAV_fprintf(&_TAV_stderr_, "%s%s", text.c_str(), null);
       },
       text + "(null)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture capture;
    const int result = c.call();
    EXPECT_EQ(capture.finish(), c.expected);
    EXPECT_EQ(result, static_cast<int>(c.expected.size()));
  }
}

TEST(Fprintf, ReportsAFailedWrite) {
  const std::function<int()> calls[] = {
      [] { return _TAV_fprintf(&_TAV_stderr_, "%s", "lost"); },
      [] { return _TAV_fprintf(&_TAV_stderr_, "%d%s", 1, "lost"); },
  };
  for (const auto &call : calls) {
    const int saved = dup(STDERR_FILENO);
    close(STDERR_FILENO);
    errno = 0;
    const int result = call();
    const int error = errno;
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_LT(result, 0);
    EXPECT_EQ(error, EBADF);
  }
}
// The va_list form takes the caller's arguments whichever way the format
// goes: walked by the library, handed to the C library's formatter, or
// both in turn (the walk stops at the first conversion it leaves to the
// formatter, which then starts again from the first argument).
TEST(Fprintf, TheVaListFormTakesTheCallersArguments) {
  const std::string a_lot(3 * 4096, 'y');
  expect_each({
      {"strings", [] { return report("<%s|%s>", "a", "bc"); }, "<a|bc>"},
      {"long", [&] { return report("%s%s", a_lot.c_str(), "!"); }, a_lot + "!"},
      {"a string, then a number",
       [] { return report("%s=%d %s", "x", -42, "end"); }, "x=-42 end"},
      {"long, then a number",
       [&] { return report("%s %u", a_lot.c_str(), 7U); }, a_lot + " 7"},
  });
}

// %m is the text for errno as the call began, in output that leaves in
// one write and in output that outgrows the buffer, with and without a
// conversion the library hands to the C library's formatter. %m is
// glibc's and musl's, not ISO C's: -Wpedantic warns of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Fprintf, PercentMIsTheTextForErrnoAsTheCallBegan) {
  const std::string text = "No such file or directory";
  const std::string a_lot(3 * 4096, 'x');
  expect_each({
      {"short", [] { return _TAV_fprintf(&_TAV_stderr_, "open: %m\n"); },
       "open: " + text + "\n"},
      {"long",
       [&] { return _TAV_fprintf(&_TAV_stderr_, "%s: %m", a_lot.c_str()); },
       a_lot + ": " + text},
      {"short, beside a number",
       [] { return _TAV_fprintf(&_TAV_stderr_, "line %d: %m", 7); },
       "line 7: " + text},
      {"long, beside a number",
       [&] {
         return _TAV_fprintf(&_TAV_stderr_, "%s %d: %m", a_lot.c_str(), 7);
       },
       a_lot + " 7: " + text},
  });
}
#pragma GCC diagnostic pop
} // namespace
