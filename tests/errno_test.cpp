// SPDX-License-Identifier: MIT
#include <tav/errno.h>

#include <cerrno>
#include <thread>

#include <fcntl.h>

#include <gtest/gtest.h>

namespace {
TEST(Errno, IsTheNumberTheSystemCallsSet) {
  ASSERT_EQ(__errno(), &errno);
  // The folder is missing, so open fails with ENOENT.
  ASSERT_LT(open("/nonexistent/tav-test", O_RDONLY), 0);
  EXPECT_EQ(*__errno(), ENOENT);
}

TEST(Errno, EachThreadHasItsOwn) {
  int *mine = __errno();
  int *theirs = nullptr;
  std::thread([&theirs] { theirs = __errno(); }).join();
  // Compares addresses only: the joined thread has ended, and its errno must not be read through
  // theirs.
  EXPECT_NE(mine, theirs);
}
} // namespace
