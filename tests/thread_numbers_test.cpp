// SPDX-License-Identifier: MIT
// The lock knows its holder by a number the process gives each thread. A
// thread that finds its own number in the lock takes itself for a signal
// handler inside its own call and writes without the lock, so two live
// threads with one number would write at once. This program's library has
// 64 numbers; threads that end give theirs back.
#include <tav/stdio.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"

namespace {
// Longer than a pipe holds, so that each call takes several writes.
const std::string kFirst(100000, 'A');
const std::string kOther(100000, 'B');
constexpr char kText[] = "No such file or directory\n";

} // namespace

// Eight threads report all the while; a thousand threads start, report
// once and end beside them, two at a time: sixteen times the numbers there
// are, and each number passes through a live reporter's hands.
TEST(ThreadNumbers, ThreadsStartedOverALifeNeverShareANumber) {
  PipeCapture capture({});
  std::atomic<bool> done{false};
  std::vector<std::thread> firsts;
  for (int i = 0; i < 8; ++i) {
    firsts.emplace_back([&done] {
      while (!done) {
        errno = ENOENT;
        _TAV_perror(kFirst.c_str());
      }
    });
  }
  constexpr int kRounds = 500;
  constexpr int kAtOnce = 2;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> others;
    for (int i = 0; i < kAtOnce; ++i) {
      others.emplace_back([] {
        errno = ENOENT;
        _TAV_perror(kOther.c_str());
      });
    }
    for (std::thread &other : others) {
      other.join();
    }
  }
  done = true;
  for (std::thread &first : firsts) {
    first.join();
  }
  std::vector<long> counts;
  EXPECT_TRUE(whole_calls(capture.finish(), {kFirst + ":", kOther + ":", kText},
                          &counts))
      << "two threads wrote at once";
  EXPECT_GT(counts[0], 0);
  EXPECT_EQ(counts[1], long{kRounds} * kAtOnce);
}
