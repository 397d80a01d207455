// SPDX-License-Identifier: MIT
// The error report through the real library, read back from descriptor 2.
#include <tav/stdio.h>

#include <cerrno>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
// Each check sends descriptor 2 to a temporary file, sets errno directly or through a failing
// open, calls _TAV_perror and compares the bytes that finish() reads back or the errno left
// behind.
TEST(Perror, WritesPrefixColonTextAndNewline) {
  struct Case {
    const char *prefix;
    const char *expected;
  };
  const Case cases[] = {
      {"open", "open:No such file or directory\n"},
      {nullptr, "No such file or directory\n"},
      {"", "No such file or directory\n"},
      {" ", " :No such file or directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix == nullptr ? "(null)" : c.prefix);
    StderrCapture capture;
    // Set after the capture is built, since the calls that redirect the descriptor may change
    // errno themselves.
    errno = ENOENT;
    _TAV_perror(c.prefix);
    EXPECT_EQ(capture.finish(), c.expected);
  }
}

TEST(Perror, ReportsARealFailedOpen) {
  struct Case {
    const char *path;
    int flags;
    const char *expected;
  };
  const Case cases[] = {
    {"/nonexistent/tav-test", O_RDONLY, "open:No such file or directory\n"},
#if defined(_WIN32)
    // Windows refuses to open a folder for writing as it refuses access.
    {"/", O_WRONLY, "open:Permission denied\n"},
#else
    {"/", O_WRONLY, "open:Is a directory\n"},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    StderrCapture capture;
    ASSERT_LT(open(c.path, c.flags), 0);
    // Must follow the failed open directly, as its errno is the report's only input besides the
    // prefix.
    _TAV_perror("open");
    EXPECT_EQ(capture.finish(), c.expected);
  }
}

TEST(Perror, SuccessfulReportLeavesErrnoAsItWas) {
  StderrCapture capture;
  errno = EACCES;
  _TAV_perror("x");
  // Copied before finish(), whose file calls may change errno.
  const int after = errno;
  capture.finish();
  EXPECT_EQ(after, EACCES);
}

} // namespace
