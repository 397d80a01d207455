// SPDX-License-Identifier: MIT
// Reports made from input a caller does not control, and when descriptor 2
// misbehaves: every byte arrives as given, or the call still returns.
#include <tav/stdio.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <thread>

#include <unistd.h>
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
std::string report(const char *prefix, int number) {
  StderrCapture capture;
  errno = number;
  _TAV_perror(prefix);
  return capture.finish();
}

TEST(Hostile, PrefixIsWrittenLiterally) {
  for (const char *prefix :
       {"%s", "%n", "%%", "%s%s%s%n%d%x", "\\", "\\n\\t\\0", "%", "a%", "%1$s",
        "%*d", "%.99999999f", "100% \\n %s"}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(report(prefix, EPERM),
              std::string(prefix) + ":Operation not permitted\n");
  }
}

TEST(Hostile, EveryByteValueInAPrefixArrives) {
  std::string prefix;
  for (int byte = 1; byte < 256; ++byte) {
    prefix += static_cast<char>(byte);
  }
  EXPECT_EQ(report(prefix.c_str(), EIO), prefix + ":Input/output error\n");
}

TEST(Hostile, AnyErrorNumberGivesACompleteLine) {
  struct Case {
    int number;
    std::string text;
  };
  const Case cases[] = {
      {0, "Success"},
      {-1, "Unknown error -1"},
      {INT_MIN, "Unknown error -2147483648"},
      {INT_MAX, "Unknown error 2147483647"},
      {4096, "Unknown error 4096"},
      {200, "Unknown error 200"},
      {123456, "Unknown error 123456"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(report("n", c.number), "n:" + c.text + "\n");
  }
}

TEST(Faults, ClosedDescriptorTwoLeavesTheCallerGoingOn) {
  const int saved = dup(STDERR_FILENO);
  close(STDERR_FILENO);
  errno = ENOENT;
  _TAV_perror("gone");
  const int error = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(error, EBADF) << "errno holds what the failed write left";
}

// A megabyte prefix through a pipe drained slowly, so that the write blocks
// and is resumed many times. Gives what came through, and errno after.
std::string report_to_slow_reader(const std::string &prefix, int &error) {
  PipeCapture capture({512, std::chrono::microseconds(20), 4096});
  errno = ENOENT;
  _TAV_perror(prefix.c_str());
  error = errno;
  return capture.finish();
}

TEST(Hostile, MegabytePrefixReachesASlowReaderWhole) {
  const std::string prefix = patterned_text(1 << 20);
  int error = 0;
  const std::string output = report_to_slow_reader(prefix, error);
  EXPECT_EQ(output.size(), prefix.size() + 27);
  EXPECT_EQ(output, prefix + ":No such file or directory\n");
  EXPECT_EQ(error, ENOENT) << "a report written out leaves errno as it was";
}

#if !defined(_WIN32)
std::atomic<int> signals_seen;

// The same, with SIGUSR1 (without SA_RESTART) interrupting the blocked
// writes every 50 microseconds. Windows has no signal that one thread sends
// another.
TEST(Hostile, MegabytePrefixReachesASlowReaderThroughSignals) {
  const std::string prefix = patterned_text(1 << 20);
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = [](int) { ++signals_seen; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: blocked writes end early
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  signals_seen = 0;

  std::atomic<bool> done{false};
  const pthread_t writer = pthread_self();
  std::thread signaller([&done, writer] {
    while (!done) {
      pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int error = 0;
  const std::string output = report_to_slow_reader(prefix, error);
  done = true;
  signaller.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(signals_seen.load(), 0);
  EXPECT_EQ(output.size(), prefix.size() + 27);
  EXPECT_EQ(output, prefix + ":No such file or directory\n");
  EXPECT_EQ(error, ENOENT) << "a report written out leaves errno as it was";
}
#endif
} // namespace
