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

// How many of each call `output` holds, taken apart call by call; false
// where a call is broken by another's bytes.
bool count_calls(const std::string &output, long *firsts, long *others) {
  const std::string first = kFirst + ":";
  const std::string other = kOther + ":";
  std::size_t at = 0;
  while (at < output.size()) {
    if (output.compare(at, first.size(), first) == 0) {
      at += first.size();
      ++*firsts;
    } else if (output.compare(at, other.size(), other) == 0) {
      at += other.size();
      ++*others;
    } else if (output.compare(at, sizeof kText - 1, kText) == 0) {
      at += sizeof kText - 1;
    } else {
      return false;
    }
  }
  return true;
}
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
  long first_calls = 0;
  long other_calls = 0;
  EXPECT_TRUE(count_calls(capture.finish(), &first_calls, &other_calls))
      << "two threads wrote at once";
  EXPECT_EQ(other_calls, long{kRounds} * kAtOnce);
  EXPECT_GT(first_calls, 0);
}
