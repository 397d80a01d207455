// SPDX-License-Identifier: MIT
// How the library's output meets write(2): one call where the output fits,
// retries through interruptions and partial writes, failures passed on, and
// no mixing of concurrent calls.
#include <tav/signal.h>
#include <tav/stdio.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "write_hook.h"

namespace {
// Runs the library's real output calls with a hook on the standard error descriptor and checks how
// they split, retry and give up their writes. Each test sets the hook's fields to shape the
// writes, makes calls while a capture collects the text, then compares that text, the result,
// errno and the sizes or waits the hook recorded. The hook is a member, so each test starts from
// its defaults. Settings must be in place before the call they are to affect.
class WriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    hook.descriptor = STDERR_FILENO;
    set_write_hook(&hook);
  }
  // The hook is taken out here because its object is destroyed with the fixture right after.
  void TearDown() override { set_write_hook(nullptr); }

  WriteHook hook;
};

TEST_F(WriteTest, OutputThatFitsTheBufferLeavesInOneCall) {
  // With the colon added by the first case this makes 4096 bytes, still expected as a single
  // request.
  const std::string prefix = patterned_text(4095);
  struct Case {
    const char *name;
    std::function<void()> call;
    std::vector<std::size_t> requested;
  };
  // Sizes count every byte sent: "12:ab\n" is 6, "open:" is 5 and "No such file or directory\n" is
  // 26. For the long signal prefix, ": Segmentation fault\n" makes the second request of 21.
  const Case cases[] = {
      {"strings, 4096 bytes",
       [&prefix] { _TAV_fprintf(&_TAV_stderr_, "%s:", prefix.c_str()); },
       {4096}},
      {"other conversions",
       [] { _TAV_fprintf(&_TAV_stderr_, "%d:%s\n", 12, "ab"); },
       {6}},
      {"report with a prefix",
       [] {
         errno = ENOENT;
         _TAV_perror("open");
       },
       {5, 26}},
      {"report without one",
       [] {
         errno = ENOENT;
         _TAV_perror(nullptr);
       },
       {26}},
      // "crash: Segmentation fault\n": unlike the prefix report, one call.
      {"signal report with a prefix",
       [] { _TAV_psignal(SIGSEGV, "crash"); },
       {26}},
      {"signal report without one",
       [] { _TAV_psignal(SIGSEGV, nullptr); },
       {19}},
      // Past the buffer, two writes under the stream's lock: the prefix,
      // then the rest, as the error-message family's line is written.
      {"signal report with a long prefix",
       [&prefix] { _TAV_psignal(SIGSEGV, prefix.c_str()); },
       {4095, 21}},
      {"signal information",
       [] {
         // Zeroed first, so that the fault address is null and prints as the 0x0 expected below.
         siginfo_t info{};
         info.si_signo = SIGSEGV;
         info.si_code = SEGV_MAPERR;
         _TAV_psiginfo(&info, "crash");
       },
       {std::string("crash: Segmentation fault, SEGV_MAPERR (address not "
                    "mapped to object), address 0x0\n")
            .size()}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // One hook serves all the cases, so the sizes of the previous one must go first.
    hook.requested.clear();
    StderrCapture capture;
    c.call();
    capture.finish();
    EXPECT_EQ(hook.requested, c.requested);
  }
}

TEST_F(WriteTest, RetriesInterruptedAndPartialWrites) {
  const std::string text = patterned_text(20000);
  hook.most_per_call = 7;
  // Call 0 fails before anything is written, calls 1 and 2 write 7 bytes each, then calls 3 and 4
  // fail in a row. The output must resume at byte 14 without a loss or a repeat.
  hook.interrupted = {0, 3, 4};
  const std::function<int()> calls[] = {
      [&text] { return _TAV_fprintf(&_TAV_stderr_, "%s!", text.c_str()); },
      [&text] {
        return _TAV_fprintf(&_TAV_stderr_, "%s%c", text.c_str(), '!');
      },
  };
  for (const auto &call : calls) {
    hook.requested.clear();
    StderrCapture capture;
    // A value that neither success nor EINTR would leave, so a retry that lets its own errno show
    // is caught.
    errno = EACCES;
    const int result = call();
    const int error = errno;
    EXPECT_EQ(capture.finish(), text + "!");
    EXPECT_EQ(result, static_cast<int>(text.size() + 1));
    EXPECT_EQ(error, EACCES) << "a call that succeeds leaves errno alone";
  }
}

TEST_F(WriteTest, WaitsWhileTheDescriptorWouldBlock) {
  const std::string text = patterned_text(20000);
  hook.most_per_call = 1000;
  // Three full descriptors need three waits, and the first is interrupted, which makes four. That
  // wait is repeated at once: a write in between would use up call 2, and the count would be
  // three.
  hook.would_block = {1, 2, 6};
  hook.interrupted_polls = 1;
  StderrCapture capture;
  errno = EACCES;
  const int result = _TAV_fprintf(&_TAV_stderr_, "%s!", text.c_str());
  const int error = errno;
  EXPECT_EQ(capture.finish(), text + "!");
  EXPECT_EQ(result, static_cast<int>(text.size() + 1));
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(hook.polls, 4) << "one wait for each full descriptor, and one "
                              "more for the interrupted wait";
}

TEST_F(WriteTest, AFailedWriteEndsTheCall) {
  const std::string text = patterned_text(20000);
  const std::function<int()> short_plain = [] {
    return _TAV_fprintf(&_TAV_stderr_, "%s\n", "text");
  };
  const std::function<int()> formatted = [] {
    return _TAV_fprintf(&_TAV_stderr_, "%d%s\n", 1, "text");
  };
  // Streams out "<", then each text from where it lies, 1000 bytes a call.
  const std::function<int()> streamed = [&text] {
    return _TAV_fprintf(&_TAV_stderr_, "<%s%s!", text.c_str(), text.c_str());
  };
  // What gets out before call 2 fails: call 0 sends "<", and call 1 asks for 20000 bytes but sends
  // 1000. Call 2 asks for the other 19000, hence the sizes 1, 20000, 19000.
  const std::string first_pieces = "<" + text.substr(0, 1000);
  struct Case {
    const char *name;
    const std::function<int()> &call;
    int error;
    int error_from;
    bool stalls;
    bool poll_fails;
    int expected_error;
    std::vector<std::size_t> requested;
    std::string written;
  };
  const Case cases[] = {
      {"write fails", short_plain, EIO, 0, false, false, EIO, {5}, ""},
      {"no space", short_plain, ENOSPC, 0, false, false, ENOSPC, {5}, ""},
      {"write makes no progress", short_plain, 0, 0, true, false, EIO, {5}, ""},
      {"formatted output", formatted, EIO, 0, false, false, EIO, {6}, ""},
      {"streamed output, first write fails",
       streamed,
       EIO,
       0,
       false,
       false,
       EIO,
       {1},
       ""},
      {"streamed output, a later write fails",
       streamed,
       EIO,
       2,
       false,
       false,
       EIO,
       {1, 20000, 19000},
       first_pieces},
      {"streamed output, the wait for a full descriptor fails",
       streamed,
       0,
       0,
       false,
       true,
       ENOMEM,
       {1, 20000, 19000},
       first_pieces},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the settings and records of the last case; the hook stays in place, as its address
    // does not change.
    hook = WriteHook{};
    hook.descriptor = STDERR_FILENO;
    hook.most_per_call = 1000;
    hook.error = c.error;
    hook.error_from = c.error_from;
    hook.stalls = c.stalls;
    if (c.poll_fails) {
      // Call 2 finds the descriptor full and the wait after it fails, so ENOMEM, not EAGAIN, must
      // reach the caller.
      hook.would_block = {2};
      hook.poll_error = ENOMEM;
    }
    StderrCapture capture;
    // The stalled case gives no errno of its own, so starting from 0 shows that EIO is set by the
    // call.
    errno = 0;
    const int result = c.call();
    const int error = errno;
    EXPECT_EQ(capture.finish(), c.written);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, c.expected_error);
    EXPECT_EQ(hook.requested, c.requested)
        << "nothing is tried after a failure";
  }
}

TEST_F(WriteTest, ConcurrentCallsNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 20;
  constexpr std::size_t kLineSize = 10000;
  hook.most_per_call = 512; // each line takes many write calls
  StderrCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // One letter for each thread, 'A' to 'H', so any foreign byte within a line shows.
      const std::string line(kLineSize - 1, static_cast<char>('A' + t));
      for (int i = 0; i < kLinesEach; ++i) {
        _TAV_fprintf(&_TAV_stderr_, "%s\n", line.c_str());
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  const std::string output = capture.finish();
  // 8 threads of 20 lines of 10000 bytes give 1600000. The loop below relies on this to cut the
  // output at line boundaries.
  ASSERT_EQ(output.size(), kThreads * kLinesEach * kLineSize);
  int lines[kThreads] = {};
  for (std::size_t start = 0; start < output.size(); start += kLineSize) {
    const std::string line = output.substr(start, kLineSize);
    const char letter = line[0];
    ASSERT_EQ(line, std::string(kLineSize - 1, letter) + "\n")
        << "line at byte " << start << " is mixed";
    ++lines[letter - 'A'];
  }
  // The total size alone would not show one thread's line lost and another's written twice.
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(lines[t], kLinesEach);
  }
}
} // namespace
