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

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "patterned_text.h"
#include "pipe_capture.h"
#include "stderr_capture.h"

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

std::atomic<int> signals_seen;

// A megabyte prefix through a pipe drained slowly, so that the write blocks
// and is resumed many times; in one case SIGUSR1 (without SA_RESTART) also
// interrupts the blocked writes every 50 microseconds.
TEST(Hostile, MegabytePrefixReachesASlowReaderWhole) {
  const std::string prefix = patterned_text(1 << 20);
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "interrupted by signals" : "no signals");
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = [](int) { ++signals_seen; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: blocked writes end early
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    signals_seen = 0;

    std::string output;
    int error = 0;
    {
      PipeCapture capture({512, std::chrono::microseconds(20), 4096});
      std::atomic<bool> done{false};
      const pthread_t writer = pthread_self();
      std::thread signaller([&done, signalled, writer] {
        while (signalled && !done) {
          pthread_kill(writer, SIGUSR1);
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      });
      errno = ENOENT;
      _TAV_perror(prefix.c_str());
      error = errno;
      done = true;
      signaller.join();
      output = capture.finish();
    }
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(signals_seen.load() > 0, signalled);
    EXPECT_EQ(output.size(), prefix.size() + 27);
    EXPECT_EQ(output, prefix + ":No such file or directory\n");
    EXPECT_EQ(error, ENOENT) << "a report written out leaves errno as it was";
  }
}
} // namespace
