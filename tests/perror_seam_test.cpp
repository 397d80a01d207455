// SPDX-License-Identifier: MIT
// The error report alone, linked against recording stand-ins for the four
// services it calls, so that every call, its order and what it writes show.
#include <tav/errno.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Supplies everything _TAV_perror links to here: the stream, the errno location, the text lookup
// and the formatted write. The three functions reach the running test's state through one global
// pointer, take what they need from it and append an entry to its call list. A test sets the
// number and text, makes a report, then compares that list, or the number left behind. The pointer
// is null outside SetUp and TearDown, so a report made there would dereference null.
struct _TAV_FILE {
  int unused;
};
_TAV_FILE _TAV_stderr_;

namespace {
struct Services {
  int number = 0;
  const char *text = nullptr;
  // When set, the first write stores this in errno, as a real write may.
  int errno_set_by_first_write = 0;
  int errno_set_by_each_write = 0;
  std::vector<std::string> calls;
};
Services *services;

std::string quoted(const char *text) {
  return text == nullptr ? "<null>" : "\"" + std::string(text) + "\"";
}
} // namespace

// Gives an address, so reads and writes through it both land in number; each fetch adds an entry,
// so a second one would break the expected lists.
int *__errno(void) {
  services->calls.push_back("errno");
  return &services->number;
}

const char *_TAV_strerror(int number) {
  services->calls.push_back("strerror " + std::to_string(number));
  return services->text;
}

// Records what the call writes, its one string argument in place of the
// format's %s, so that the calls show without restating their formats.
int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Read before the format is looked at, so each call must pass a pointer argument after the
  // format.
  const char *argument = va_arg(args, const char *);
  va_end(args);
  std::string written(format);
  // Only the first %s is replaced and the result is not scanned again, so a %s inside a prefix
  // stays as text.
  const std::size_t at = written.find("%s");
  if (at != std::string::npos) {
    written.replace(at, 2, argument == nullptr ? "<null>" : argument);
  }
  services->calls.push_back(std::string("fprintf ") +
                            (stream == &_TAV_stderr_ ? "stderr" : "other") +
                            " " + quoted(written.c_str()));
  if (services->errno_set_by_each_write != 0) {
    services->number = services->errno_set_by_each_write;
  }
  // Comes after the setting above, so it wins on the first write; zeroing it leaves later writes
  // to the other value.
  if (services->errno_set_by_first_write != 0) {
    services->number = services->errno_set_by_first_write;
    services->errno_set_by_first_write = 0;
  }
  return 0;
}

namespace {
class PerrorSeam : public ::testing::Test {
protected:
  void SetUp() override { services = &state; }
  void TearDown() override { services = nullptr; }
  Services state;
};

struct Case {
  const char *name;
  const char *prefix;
  int number;
  const char *text;
  std::vector<std::string> calls;
};

// The strerror entries spell their numbers out, so the table relies on ENOENT being 2 and EIO
// being 5.
const Case kCases[] = {
    {"prefix",
     "open",
     ENOENT,
     "No such file",
     {"errno", "strerror 2", R"(fprintf stderr "open:")",
      "fprintf stderr \"No such file\n\""}},
    {"null prefix",
     nullptr,
     ENOENT,
     "No such file",
     {"errno", "strerror 2", "fprintf stderr \"No such file\n\""}},
    {"empty prefix",
     "",
     ENOENT,
     "No such file",
     {"errno", "strerror 2", "fprintf stderr \"No such file\n\""}},
    {"blank prefix is kept",
     " ",
     EIO,
     "I/O",
     {"errno", "strerror 5", R"(fprintf stderr " :")",
      "fprintf stderr \"I/O\n\""}},
    {"prefix is an argument, never the format",
     "%s %n %% \\n",
     EIO,
     "I/O",
     {"errno", "strerror 5", R"(fprintf stderr "%s %n %% \n:")",
      "fprintf stderr \"I/O\n\""}},
    {"no text, with a prefix",
     "open",
     ENOENT,
     nullptr,
     {"errno", "strerror 2", R"(fprintf stderr "open:")",
      "fprintf stderr \"\n\""}},
    {"no text, no prefix",
     nullptr,
     ENOENT,
     nullptr,
     {"errno", "strerror 2", "fprintf stderr \"\n\""}},
    {"text ending in a newline gets one more",
     nullptr,
     EIO,
     "I/O\n",
     {"errno", "strerror 5", "fprintf stderr \"I/O\n\n\""}},
    {"zero is looked up like any number",
     "x",
     0,
     "Success",
     {"errno", "strerror 0", R"(fprintf stderr "x:")",
      "fprintf stderr \"Success\n\""}},
    {"negative number is passed unchanged",
     nullptr,
     -7,
     "Unknown",
     {"errno", "strerror -7", "fprintf stderr \"Unknown\n\""}},
};

TEST_F(PerrorSeam, CallsItsServicesInOrder) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // One fixture serves the whole loop; without this the second case's list would start with the
    // first's four entries.
    state = Services{};
    state.number = c.number;
    state.text = c.text;
    _TAV_perror(c.prefix);
    EXPECT_EQ(state.calls, c.calls);
  }
}

TEST_F(PerrorSeam, ReportsTheNumberFoundAtEntryWhenThePrefixWriteChangesIt) {
  state.number = ENOENT;
  state.text = "No such file";
  // The text here does not depend on the number, so only the list can show a late lookup: it would
  // follow the first write.
  state.errno_set_by_first_write = EBADF;
  _TAV_perror("open");
  const std::vector<std::string> expected = {
      "errno", "strerror 2", R"(fprintf stderr "open:")",
      "fprintf stderr \"No such file\n\""};
  EXPECT_EQ(state.calls, expected);
}

TEST_F(PerrorSeam, LeavesInErrnoWhatTheWritesLeft) {
  state.number = ENOENT;
  state.text = "No such file";
  state.errno_set_by_each_write = EPIPE;
  _TAV_perror("open");
  // Fails if the report saves errno at entry and restores it at the end.
  EXPECT_EQ(state.number, EPIPE);
}
} // namespace
