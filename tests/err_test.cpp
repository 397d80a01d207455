// SPDX-License-Identifier: MIT
// The error-message family, read back from descriptor 2: each call's line
// against the documented format ("name: message: text\n"), built with the
// host's snprintf and the library's own texts; the exits, each in a child;
// and one write a line, shown on a socket that keeps write boundaries.
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <errno.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
// A program's own wrappers over the va_list forms, as a die() is.
void my_vwarn(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
// The argument list is started here and only handed on, so the va_list form is tested with a list
// that its caller owns and ends after the call returns.
void my_vwarn(const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarn(format, args);
  va_end(args);
}
void my_vwarnx(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
void my_vwarnx(const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarnx(format, args);
  va_end(args);
}
void my_vwarnc(int code, const char *format, ...) TAV_PRINTF_LIKE(2, 3);
void my_vwarnc(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarnc(code, format, args);
  va_end(args);
}
// The attribute has to stand on the first declaration. The definition below inherits it without
// repeating it.
[[noreturn]] void my_verrc(int status, int code, const char *format, ...)
    TAV_PRINTF_LIKE(3, 4);
void my_verrc(int status, int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // No va_end follows: this wrapper promises not to return, so the call has to end the process.
  _TAV_verrc(status, code, format, args);
}
[[noreturn]] void my_verr(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
void my_verr(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_verr(status, format, args);
}
[[noreturn]] void my_verrx(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
void my_verrx(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_verrx(status, format, args);
}

// The documented line, as snprintf makes it.
std::string line(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
// Formats twice: a first pass with no buffer measures the text, a second writes it. The first pass
// uses up args, so the second needs its own copy, taken before either runs.
std::string line(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // One byte more than the text for the terminating null, which pop_back then removes: "%d files"
  // with 3 measures 7, gets 8 bytes and ends as a string of 7.
  std::string made(
      static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, args)) + 1,
      '\0');
  std::vsnprintf(&made[0], made.size(), format, again);
  va_end(again);
  va_end(args);
  made.pop_back();
  return made;
}

// One call and the whole of what it must write to descriptor 2. The name only labels a failure.
struct Case {
  const char *name;
  std::function<void()> call;
  std::string expected;
};

// At namespace scope, so the lambdas below can use it without a capture.
const std::string kLong = patterned_text(10000);

class Family : public ::testing::Test {
protected:
  // The name is state of the whole process. A fixed one lets the expected lines spell out "prog:
  // ", and the null in TearDown gives the host's name back, which the GnuForms tests count on.
  void SetUp() override { _TAV_setprogname("prog"); }
  void TearDown() override { _TAV_setprogname(nullptr); }
};

// %m is GNU's, beyond ISO C++.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST_F(Family, EachCallWritesTheDocumentedLine) {
  // Both texts are still used in entries built after the _TAV_strerror(4242) call below, so the
  // test relies on them outlasting a later call.
  const char *const not_found = _TAV_strerror(ENOENT);
  const char *const denied = _TAV_strerror(EACCES);
  const std::vector<Case> cases = {
      {"warn",
       [] {
         // errno is set inside the call, right before the function under test, because building
         // the other entries and starting the capture come in between and may change it.
         errno = ENOENT;
         _TAV_warn("open %s", "a.txt");
       },
       line("prog: open %s: %s\n", "a.txt", not_found)},
      {"vwarn",
       [] {
         errno = ENOENT;
         my_vwarn("%d files", 3);
       },
       line("prog: %d files: %s\n", 3, not_found)},
      {"warn of a null format",
       [] {
         // With no format the message goes together with its ": ", leaving the name and the
         // error's text.
         errno = EACCES;
         _TAV_warn(nullptr);
       },
       line("prog: %s\n", denied)},
      {"warnx", [] { _TAV_warnx("%s=%d", "key", -1); },
       line("prog: %s=%d\n", "key", -1)},
      {"vwarnx", [] { my_vwarnx("%5.2x|%c", 255U, 'z'); },
       line("prog: %5.2x|%c\n", 255U, 'z')},
      {"warnx of a null format", [] { _TAV_warnx(nullptr); }, "prog: \n"},
      {"error with a number", [] { _TAV_error(0, EACCES, "%s", "file"); },
       line("prog: %s: %s\n", "file", denied)},
      {"error with 0", [] { _TAV_error(0, 0, "%s", "plain"); },
       "prog: plain\n"},
      {"error with an unknown number", [] { _TAV_error(0, 4242, "odd"); },
       line("prog: odd: %s\n", _TAV_strerror(4242))},
      {"%m in the message: errno as the call began",
       [] {
         // The same number has to show up twice, once where %m stands and once in the text added
         // at the end.
         errno = EACCES;
         _TAV_warn("<%m>");
       },
       line("prog: <%s>: %s\n", denied, denied)},
      {"a conversion for the host's formatter",
       [] {
         // The expected line goes through the host's vsnprintf with the same conversion, so the
         // two agree whatever the host makes of the # flag on %d.
         errno = ENOENT;
         _TAV_warn("%#d %s", 5, "half");
       },
       line("prog: %#d %s: %s\n", 5, "half", not_found)},
      {"a message longer than the writer's buffer",
       [] {
         errno = ENOENT;
         _TAV_warn("%s", kLong.c_str());
       },
       line("prog: %s: %s\n", kLong.c_str(), not_found)},
      {"a long message for the host's formatter",
       [] { _TAV_warnx("%s%#d", kLong.c_str(), 15); },
       line("prog: %s%#d\n", kLong.c_str(), 15)},
      {"warnc: the text for the code, not errno",
       [] {
         // errno deliberately differs from the code passed: a function that read errno would end
         // the line with the text for ENOENT.
         errno = ENOENT;
         _TAV_warnc(EACCES, "open %s", "a.txt");
       },
       line("prog: open %s: %s\n", "a.txt", denied)},
      {"vwarnc", [] { my_vwarnc(ENOENT, "%d files", 3); },
       line("prog: %d files: %s\n", 3, not_found)},
      {"warnc of a null format", [] { _TAV_warnc(EACCES, nullptr); },
       line("prog: %s\n", denied)},
      {"error_at_line with a number",
       [] { _TAV_error_at_line(0, EACCES, "a.c", 12, "%s", "bad"); },
       line("prog:%s:%u: %s: %s\n", "a.c", 12U, "bad", denied)},
      {"error_at_line with 0", [] { _TAV_error_at_line(0, 0, "b.c", 0, "x"); },
       "prog:b.c:0: x\n"},
      {"error_at_line of the largest line",
       [] { _TAV_error_at_line(0, 0, "c.c", 4294967295U, "%d", -7); },
       "prog:c.c:4294967295: -7\n"},
      {"error_at_line of a null file",
       [] { _TAV_error_at_line(0, ENOENT, nullptr, 3, "%s", "none"); },
       line("prog: %s: %s\n", "none", not_found)},
      {"error_at_line of a null format",
       [] { _TAV_error_at_line(0, EACCES, "d.c", 5, nullptr); },
       line("prog:d.c:5: %s\n", denied)},
      {"error_at_line of a long message",
       [] { _TAV_error_at_line(0, 0, "e.c", 9, "%s", kLong.c_str()); },
       "prog:e.c:9: " + kLong + "\n"},
      {"error_at_line for the host's formatter",
       [] { _TAV_error_at_line(0, ENOENT, "f.c", 1, "%.1Lf", 2.5L); },
       line("prog:f.c:1: %.1Lf: %s\n", 2.5L, not_found)},
  };
  for (const Case &c : cases) {
    // Each case gets a capture of its own, so no line can be counted toward the next case.
    StderrCapture capture;
    c.call();
    EXPECT_EQ(capture.finish(), c.expected) << c.name;
  }
}
#pragma GCC diagnostic pop

TEST_F(Family, TheNameIsTheLastPartOfTheOneSetOrTheHosts) {
  _TAV_setprogname("/usr/local/bin/tool");
  EXPECT_STREQ(_TAV_getprogname(), "tool");
  {
    StderrCapture capture;
    _TAV_warnx("%d", 1);
    EXPECT_EQ(capture.finish(), "tool: 1\n");
  }
  // long_name stays alive until another name has been set, so the test does not depend on whether
  // the library copies the string.
  const std::string long_name(6000, 'n');
  _TAV_setprogname(long_name.c_str());
  {
    StderrCapture capture;
    _TAV_warnx("%s", "x");
    EXPECT_EQ(capture.finish(), long_name + ": x\n");
  }
  // An empty name leaves out the name and its ": ".
  _TAV_setprogname("");
  {
    StderrCapture capture;
    _TAV_warnx("%s", "bare");
    EXPECT_EQ(capture.finish(), "bare\n");
  }
  _TAV_setprogname(nullptr);
  EXPECT_STREQ(_TAV_getprogname(), program_invocation_short_name);
  // Fixes the name of the test's executable: building it under another name makes this fail.
  EXPECT_STREQ(_TAV_getprogname(), "tav_err_test");
}

// Each exit in a child, with its line in a file: the status, and the
// line whole before the exit.
struct Exit {
  // The call is a plain function pointer, which works because none of the lambdas capture
  // anything. A status of 99 stands for a call that returned.
  const char *name;
  void (*call)();
  int status;
  const char *format; // of the expected line, with the text for ENOENT
};

// A status of 0 separates the two families: err exits with 0, while error returns to its caller,
// which the child reports as 99.
const Exit kExits[] = {
    {"err",
     [] {
       errno = ENOENT;
       _TAV_err(3, "%s", "gone");
     },
     3, "prog: gone: %s\n"},
    {"verr",
     [] {
       errno = ENOENT;
       my_verr(4, "%s", "gone");
     },
     4, "prog: gone: %s\n"},
    {"errx", [] { _TAV_errx(5, "%s", "gone"); }, 5, "prog: gone\n"},
    {"verrx", [] { my_verrx(6, "%s", "gone"); }, 6, "prog: gone\n"},
    {"err with 0", [] { _TAV_errx(0, "%s", "gone"); }, 0, "prog: gone\n"},
    {"error with a status", [] { _TAV_error(7, ENOENT, "%s", "gone"); }, 7,
     "prog: gone: %s\n"},
    {"error with 0 returns", [] { _TAV_error(0, ENOENT, "%s", "gone"); }, 99,
     "prog: gone: %s\n"},
    {"errc", [] { _TAV_errc(8, ENOENT, "%s", "gone"); }, 8, "prog: gone: %s\n"},
    {"verrc", [] { my_verrc(9, ENOENT, "%s", "gone"); }, 9, "prog: gone: %s\n"},
    {"error_at_line with a status",
     [] { _TAV_error_at_line(10, ENOENT, "g.c", 2, "%s", "gone"); }, 10,
     "prog:g.c:2: gone: %s\n"},
};

TEST_F(Family, TheErrFormsAndErrorWithAStatusExitWithIt) {
  for (const Exit &e : kExits) {
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    // Text still in stdout's buffer would be copied into the child by fork and could be written a
    // second time from there.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      dup2(fileno(log), STDERR_FILENO);
      e.call();
      // Ends the child at once, without flushing inherited buffers or going on to run the
      // remaining tests as a second process.
      _exit(99); // the call returned
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << e.name;
    EXPECT_EQ(WEXITSTATUS(status), e.status) << e.name;
    // snprintf's return value cuts the buffer to the line, so each line must stay under 256 bytes.
    // Formats with no %s simply ignore the extra argument.
    std::string expected(256, '\0');
    expected.resize(static_cast<std::size_t>(std::snprintf(
        &expected[0], expected.size(), e.format, _TAV_strerror(ENOENT))));
    EXPECT_EQ(read_file(fileno(log)), expected) << e.name;
    std::fclose(log);
  }
}

// GNU's forms as GNU documents them: the name whole, as
// program_invocation_name gives it; the C library's stdout flushed first;
// the program's own function in place of the name; one line a place where
// asked; and the count of lines.
TEST(GnuForms, TheNameIsTheInvocationNameWhole) {
  // No name is set here, so this holds only while earlier tests have put the null name back.
  StderrCapture capture;
  _TAV_error(0, 0, "%s", "a");
  _TAV_error_at_line(0, 0, "h.c", 4, "%s", "b");
  EXPECT_EQ(capture.finish(), std::string(program_invocation_name) + ": a\n" +
                                  program_invocation_name + ":h.c:4: b\n");
}

TEST(GnuForms, StdoutIsFlushedFirst) {
  std::FILE *log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // Both descriptors share one open file and its offset, so the order of the text in the file is
    // the order of the writes.
    dup2(fileno(log), STDOUT_FILENO);
    dup2(fileno(log), STDERR_FILENO);
    _TAV_setprogname("prog");
    std::printf("printed before\n"); // held in stdout's buffer: a file
    _TAV_error(0, 0, "%s", "error");
    std::printf("printed between\n");
    _TAV_error_at_line(0, 0, "i.c", 6, "%s", "at line");
    // A normal exit flushes stdout, so if the error calls had not done so, the printed lines would
    // turn up after both error lines and the comparison would show it.
    std::exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(read_file(fileno(log)),
            "printed before\nprog: error\nprinted between\nprog:i.c:6: "
            "at line\n");
  std::fclose(log);
}

// Writes no newline and no ": ", and the expected lines show that nothing is added after it: the
// message or the file name follows the bar directly.
void print_own_name() { std::fputs("own name|", stderr); }

TEST(GnuForms, TheProgramsFunctionWritesInPlaceOfTheName) {
  StderrCapture capture;
  _TAV_error_print_progname = print_own_name;
  _TAV_error(0, EACCES, "%s", "a");
  _TAV_error_at_line(0, 0, "j.c", 7, "%s", "b");
  // Reset before the check, since the pointer is shared by the whole process and later tests
  // expect the ordinary name.
  _TAV_error_print_progname = nullptr;
  EXPECT_EQ(capture.finish(),
            line("own name|a: %s\nown name|j.c:7: b\n", _TAV_strerror(EACCES)));
}

TEST(GnuForms, OneLineAPlaceWhereAskedAndEachLineCounted) {
  _TAV_setprogname("prog");
  // Earlier tests in the same process have already raised the count, so only the difference is
  // checked.
  const unsigned int before = _TAV_error_message_count;
  StderrCapture capture;
  // The last place reported is remembered between calls. No other test uses k.c or l.c, so a place
  // left over from one cannot suppress the first line here.
  _TAV_error_one_per_line = 1;
  const std::string same = "k.c"; // the same name at another address
  _TAV_error_at_line(0, 0, "k.c", 1, "first");
  // Left out although the pointer differs, so file names are compared by their text.
  _TAV_error_at_line(0, 0, same.c_str(), 1, "left out");
  _TAV_error_at_line(0, 0, "k.c", 2, "another line");
  _TAV_error_at_line(0, 0, "l.c", 2, "another file");
  _TAV_error(0, 0, "error");
  // The _TAV_error call in between has no place and does not clear the remembered one, so l.c:2
  // still counts as a repeat.
  _TAV_error_at_line(0, 0, "l.c", 2, "still left out");
  _TAV_error_one_per_line = 0;
  _TAV_error_at_line(0, 0, "l.c", 2, "again");
  const std::string written = capture.finish();
  _TAV_setprogname(nullptr);
  EXPECT_EQ(written, "prog:k.c:1: first\nprog:k.c:2: another line\n"
                     "prog:l.c:2: another file\nprog: error\n"
                     "prog:l.c:2: again\n");
  // Seven calls are made while or after the option is on, and the two left out are not counted,
  // which leaves 5.
  EXPECT_EQ(_TAV_error_message_count - before, 5U);
}

// A socket that keeps each write apart shows one write a line: the
// report with a prefix, two calls, makes two.
TEST_F(Family, EachLineIsOneWrite) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  const int saved = dup(STDERR_FILENO);
  // From here until descriptor 2 is restored, everything sent to stderr goes into the socket, so
  // no checks are made in between.
  dup2(ends[0], STDERR_FILENO);
  errno = ENOENT;
  _TAV_warn("%s %d", "open", 1);
  // Shortened to 3000 characters so the record, 3007 bytes with the name and newline, fits the
  // 8192-byte packet below. recv would cut off the rest of a longer one.
  _TAV_warnx("%s", kLong.substr(0, 3000).c_str());
  _TAV_error(0, EACCES, "%s", "read");
  errno = ENOENT;
  _TAV_perror("report");
  dup2(saved, STDERR_FILENO);
  close(saved);
  // Descriptor 2 has already been pointed elsewhere, so this closes the last writing end. Without
  // that, the recv loop would wait forever after the final record instead of getting 0.
  close(ends[0]);
  std::vector<std::string> writes;
  char packet[8192];
  ssize_t got;
  while ((got = recv(ends[1], packet, sizeof packet, 0)) > 0) {
    writes.emplace_back(packet, static_cast<std::size_t>(got));
  }
  close(ends[1]);
  const std::vector<std::string> expected = {
      line("prog: open 1: %s\n", _TAV_strerror(ENOENT)),
      "prog: " + kLong.substr(0, 3000) + "\n",
      line("prog: read: %s\n", _TAV_strerror(EACCES)),
      "report:", line("%s\n", _TAV_strerror(ENOENT))};
  EXPECT_EQ(writes, expected);
}
} // namespace
