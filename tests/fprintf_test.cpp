// SPDX-License-Identifier: MIT
// Formatted output through the real library, read back from descriptor 2.
#include <tav/stdio.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"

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
      // A report's two shapes, which take a path of their own.
      {"a string and a byte",
       [] { return _TAV_fprintf(&_TAV_stderr_, "%s:", "open"); }, "open:"},
      {"a null string and a byte",
       [] {
         const char *volatile null = nullptr;
         return _TAV_fprintf(&_TAV_stderr_, "%s\n", null);
       },
       "(null)\n"},
      {"a string of the buffer's size and a byte",
       [] {
         static const std::string text(4096, 'b');
         return _TAV_fprintf(&_TAV_stderr_, "%s\n", text.c_str());
       },
       std::string(4096, 'b') + "\n"},
      {"a string and a percent sign",
       [] { return _TAV_fprintf(&_TAV_stderr_, "%s%%", "x"); }, "x%"},
      {"a string and plain text",
       [] { return _TAV_fprintf(&_TAV_stderr_, "%s: not here\n", "open"); },
       "open: not here\n"},
      {"a string and a conversion",
       [] { return _TAV_fprintf(&_TAV_stderr_, "%s=%d.", "x", 12); }, "x=12."},
      {"a string that fills the buffer with the plain text",
       [] {
         static const std::string text(4094, 'c');
         return _TAV_fprintf(&_TAV_stderr_, "%s<>", text.c_str());
       },
       std::string(4094, 'c') + "<>"},
      {"a string longer than the buffer, plain text after it",
       [] {
         static const std::string text(5000, 'd');
         return _TAV_fprintf(&_TAV_stderr_, "%s: gone\n", text.c_str());
       },
       std::string(5000, 'd') + ": gone\n"},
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

// A call through the library against the host's vsnprintf: the same
// bytes, the same count, and errno left as it was.
template <class... Arguments>
void expect_as_host(const char *format, Arguments... arguments) {
  SCOPED_TRACE(format);
  static char expected[32768]; // enough for the cases below
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length =
      std::snprintf(expected, sizeof expected, format, arguments...);
  StderrCapture capture;
  errno = ENOENT;
  const int result = _TAV_fprintf(&_TAV_stderr_, format, arguments...);
#pragma GCC diagnostic pop
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(result, length);
  ASSERT_GE(length, 0);
  ASSERT_LT(static_cast<std::size_t>(length), sizeof expected);
  EXPECT_EQ(capture.finish(),
            std::string(expected, static_cast<std::size_t>(length)));
}

// The conversions that are hardest to get byte for byte: the extremes of
// each type, the flags against zero, precisions of 0, lengths that cut the
// value, null pointers, '*' arguments that are negative, and fields that
// outgrow the 4096-byte buffer. The formats are not literals, so the
// compiler's format checks (which warn of the flags the C standard leaves
// undefined) do not stand in the way.
TEST(Fprintf, ConversionsAreByteForByteTheHosts) {
  const char *volatile null_string = nullptr;
  void *volatile null_pointer = nullptr;
  void *const pointer = reinterpret_cast<void *>(std::uintptr_t{0x1234abcd});
  expect_as_host("%d|%i|%u", INT_MIN, INT_MAX, UINT_MAX);
  expect_as_host("%ld|%lu|%lld|%llu", LONG_MIN, ULONG_MAX, LLONG_MIN,
                 ULLONG_MAX);
  expect_as_host("%jd|%ju|%zu|%zd|%td|%tu", INTMAX_MIN, UINTMAX_MAX, SIZE_MAX,
                 static_cast<std::make_signed_t<std::size_t>>(-1),
                 static_cast<std::ptrdiff_t>(PTRDIFF_MIN),
                 static_cast<std::ptrdiff_t>(-1));
  expect_as_host("%o|%x|%X|%#o|%#x|%#X", 8U, 0xbeefU, 0xbeefU, 8U, 255U, 255U);
  expect_as_host("[%#o][%#x][%#.0o][%#.0x][%.0d][%.0x][%5.0d]", 0U, 0U, 0U, 0U,
                 0, 0U, 0);
  expect_as_host("[%+ d][% d][%+d][% .0d][%+.0d][%+u][% x]", 5, -5, 0, 0, 0, 5U,
                 5U);
  expect_as_host("[%-010x][%010d][%08.3d][%-8.3x][%#010x][%0-5d][%05d]", 255U,
                 -42, -5, 10U, 255U, 7, -7);
  expect_as_host("[%hhd][%hhu][%hd][%hu][%hhx][%hho]", 300, -1, 70000, -1,
                 0x1ff, 0x1ff);
  expect_as_host("[%p][%20p][%-20p][%p]", null_pointer, null_pointer, pointer,
                 pointer);
  expect_as_host("[%.3s][%.10s][%10s][%-8s][%.0s]", null_string, null_string,
                 null_string, null_string, "abc");
  expect_as_host("[%c][%-3c][%3c][%c]", 'A', 'b', 'c', 0);
  expect_as_host("[%*d][%*d][%.*d][%*.*x][%-*s]", 6, 1, -6, 2, -3, 4, 8, 5,
                 0xaU, 4, "s");
  expect_as_host("[%5000d][%.5000x][%-5000s][%05000d]", 7, 7U, "x", -7);
  expect_as_host("[%+5000.4999d]%s", 9, "after");
  // A string, then plain text longer than the buffer.
  const std::string long_tail = "%s" + std::string(5000, 't');
  expect_as_host(long_tail.c_str(), "x");
  // What the host's formatter once took (a long double, wide characters,
  // positions) beside what it still takes: flags a conversion leaves
  // undefined, and what is not a conversion at all.
  expect_as_host("[%5.2Lf][%lc][%5%][%#d][%05s][%+p][%y]", 3.14159L,
                 static_cast<wint_t>('w'), 5, "s", pointer);
  expect_as_host("%2$s %1$s", "a", "b");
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

// A text is copied in pieces of fixed size where it is short: every size
// around their edges, each byte of the text different from its neighbours,
// at the head of a line (the quick path), at the head of a line with a
// conversion after it, and inside one (the walk).
TEST(Fprintf, WritesTextsOfEverySizeAroundTheCopysPieces) {
  struct Shape {
    const char *name;
    int (*call)(const char *text);
    const char *before;
    const char *after;
  };
  const Shape shapes[] = {
      {"a line of the text",
       [](const char *text) {
         return _TAV_fprintf(&_TAV_stderr_, "%s\n", text);
       },
       "", "\n"},
      {"the text, then a number",
       [](const char *text) {
         return _TAV_fprintf(&_TAV_stderr_, "%s=%d", text, 7);
       },
       "", "=7"},
      {"the text inside a line",
       [](const char *text) {
         return _TAV_fprintf(&_TAV_stderr_, "<%s>", text);
       },
       "<", ">"},
  };
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (std::size_t size = 0; size <= 40; ++size) {
      SCOPED_TRACE(size);
      const std::string text = patterned_text(size);
      const std::string expected = shape.before + text + shape.after;
      StderrCapture capture;
      const int result = shape.call(text.c_str());
      EXPECT_EQ(capture.finish(), expected);
      EXPECT_EQ(result, static_cast<int>(expected.size()));
    }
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
// formatter, a flag %d leaves undefined here, which then starts again from the
// first argument).
// %#d, a flag the C standard leaves undefined, is the host formatter's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Fprintf, TheVaListFormTakesTheCallersArguments) {
  const std::string a_lot(3 * 4096, 'y');
  expect_each({
      {"strings", [] { return report("<%s|%s>", "a", "bc"); }, "<a|bc>"},
      {"long", [&] { return report("%s%s", a_lot.c_str(), "!"); }, a_lot + "!"},
      {"a string, then numbers",
       [] { return report("%s=%d %s %#d", "x", -42, "end", 5); },
       "x=-42 end 5"},
      {"long, then numbers",
       [&] { return report("%s %u %#d", a_lot.c_str(), 7U, 5); },
       a_lot + " 7 5"},
  });
}
#pragma GCC diagnostic pop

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
