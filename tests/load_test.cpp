// Many threads reporting into one pipe at once: the two writes of a report
// may be separated by other threads' output, but each arrives whole.
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"

namespace {
constexpr int kThreads = 16;
constexpr int kReportsEach = 10000;

// Each thread reports its own error, so that its message lines can be told
// from the others'.
const int kNumbers[kThreads] = {EPERM,  ENOENT, ESRCH,  EINTR,  EIO,    ENXIO,
                                E2BIG,  EBADF,  ECHILD, EAGAIN, ENOMEM, EACCES,
                                EFAULT, EBUSY,  EEXIST, EXDEV};

std::string prefix_of(int thread) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "[%02d]", thread);
  return prefix;
}

TEST(Load, EveryWriteOfEveryReportArrivesWhole) {
  std::string output;
  {
    PipeCapture capture({4096, std::chrono::microseconds(0), 0});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string prefix = prefix_of(t);
        for (int i = 0; i < kReportsEach; ++i) {
          errno = kNumbers[t];
          _TAV_perror(prefix.c_str());
        }
      });
    }
    for (std::thread &thread : threads) {
      thread.join();
    }
    output = capture.finish();
  }

  std::string prefixes[kThreads];
  std::string messages[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    prefixes[t] = prefix_of(t) + ":";
    messages[t] = std::string(_TAV_strerror(kNumbers[t])) + "\n";
  }
  int prefix_count[kThreads] = {};
  int message_count[kThreads] = {};
  std::size_t at = 0;
  while (at < output.size()) {
    bool matched = false;
    for (int t = 0; t < kThreads && !matched; ++t) {
      for (auto [piece, count] : {std::pair{&prefixes[t], &prefix_count[t]},
                                  std::pair{&messages[t], &message_count[t]}}) {
        if (output.compare(at, piece->size(), *piece) == 0) {
          at += piece->size();
          ++*count;
          matched = true;
          break;
        }
      }
    }
    ASSERT_TRUE(matched) << "torn write at byte " << at << ": "
                         << output.substr(at, 40);
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(prefix_count[t], kReportsEach) << prefixes[t];
    EXPECT_EQ(message_count[t], kReportsEach) << messages[t];
  }
}
} // namespace
