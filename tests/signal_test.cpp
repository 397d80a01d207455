// SPDX-License-Identifier: MIT
// Formatted output from a signal handler that lands inside malloc (or
// free) and inside the C library's own formatter, to the stream and into a
// buffer that cuts it, floating point among them: the library's conversions
// take no lock but the stream's and no memory, so every line comes out whole
// and right, and nothing hangs.
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <time.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
constexpr int kSignals = 1000;

// Where the interrupted thread was when the signal landed.
enum Place : int { kElsewhere, kInMalloc, kInFormatter, kInWarn };
volatile std::sig_atomic_t place = kElsewhere;
std::atomic<int> landed[4];
std::atomic<int> handled{0};
int some_object; // an address for %p

// The line a handler writes for its n-th signal.
#define TAV_SIGNAL_LINE(n)                                                     \
  "signal %d: %u %#x %-5s|%p %c %lld %zu %hhd %.3d\n", (n),                    \
      static_cast<unsigned>(n) * 2654435761U, (n),                             \
      (n) % 2 != 0 ? "odd" : "even", static_cast<void *>(&some_object),        \
      'a' + (n) % 26, -static_cast<long long>(n) * 1000000007LL,               \
      static_cast<std::size_t>(n) * 7919U, (n) + 200, (n) % 1000

// Its line of floating point: a measurement's 17 digits, and the exact
// digits of a small value to 300 places, which the library makes on the
// stack from its whole expansion.
#define TAV_FLOATING_LINE(n)                                                   \
  "rate %.17g, %.300f, %a\n", 1.0 / ((n) + 3), (n)*1e-290 / 7, (n) * -0x1p-1060

void on_signal(int /*signal*/) {
  const int saved = errno;
  const int n = handled.fetch_add(1, std::memory_order_relaxed);
  landed[place].fetch_add(1, std::memory_order_relaxed);
  _TAV_fprintf(&_TAV_stderr_, TAV_SIGNAL_LINE(n));
  char cut[40];
  _TAV_snprintf(cut, sizeof cut, TAV_SIGNAL_LINE(n));
  _TAV_fprintf(&_TAV_stderr_, "%s|\n", cut);
  _TAV_fprintf(&_TAV_stderr_, TAV_FLOATING_LINE(n));
  errno = saved;
}

// The C library's own formatter, at work on floating point.
int host_format(char *buffer, std::size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return length;
}

// Installs the handler for SIGUSR1, with the counts at zero.
bool install(void (*handler)(int), struct sigaction *old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (auto &count : landed) {
    count = 0;
  }
  handled = 0;
  return sigaction(SIGUSR1, &action, old) == 0;
}

// A thread that sends the worker kSignals signals, 20 us apart, and goes
// on until one has landed in each of the places, or for 30 s at the most
// (a loaded machine may run the worker seldom), then says it is done.
std::thread send_signals(pthread_t worker, std::atomic<bool> &done,
                         std::vector<int> places) {
  return std::thread([&done, worker, places = std::move(places)] {
    const timespec pause{0, 20000};
    const auto landed_everywhere = [&places] {
      for (const int at : places) {
        if (landed[at].load() == 0) {
          return false;
        }
      }
      return true;
    };
    const auto most =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < kSignals || (!landed_everywhere() &&
                                     std::chrono::steady_clock::now() < most);
         ++i) {
      pthread_kill(worker, SIGUSR1);
      nanosleep(&pause, nullptr);
    }
    done = true;
  });
}

// Eight rounds of malloc and free, then eight of the host's formatter at
// work on floating point: almost all of the time is inside the two, so
// most signals land there.
void in_malloc_and_formatter(unsigned &sizes) {
  place = kInMalloc;
  void *blocks[8];
  for (void *&block : blocks) {
    block = std::malloc(16 + sizes % 65536);
    sizes = sizes * 1103515245U + 12345U;
  }
  for (void *block : blocks) {
    std::free(block);
  }
  place = kInFormatter;
  char text[256];
  for (int i = 0; i < 8; ++i) {
    host_format(text, sizeof text, "%.17g %e %s", 1.0 / (sizes | 1), 2.5e300,
                "text");
  }
  place = kElsewhere;
  sizes = sizes * 1103515245U + 12345U;
}

TEST(SignalSafety, AHandlerFormatsInsideMallocAndTheHostsFormatter) {
  struct sigaction old {};
  ASSERT_TRUE(install(on_signal, &old));
  StderrCapture capture;
  std::atomic<bool> done{false};
  std::thread sender =
      send_signals(pthread_self(), done, {kInMalloc, kInFormatter});
  unsigned sizes = 1;
  while (!done.load(std::memory_order_relaxed)) {
    in_malloc_and_formatter(sizes);
  }
  sender.join();
  // A signal sent just before the end may still be on its way.
  const timespec pause{0, 50000000};
  nanosleep(&pause, nullptr);
  const std::string written = capture.finish();
  sigaction(SIGUSR1, &old, nullptr);

  std::string expected;
  for (int n = 0; n < handled.load(); ++n) {
    char line[512];
    std::snprintf(line, sizeof line, TAV_SIGNAL_LINE(n));
    expected += line;
    std::snprintf(line, 40, TAV_SIGNAL_LINE(n));
    expected += std::string(line) + "|\n";
    char floating[512];
    std::snprintf(floating, sizeof floating, TAV_FLOATING_LINE(n));
    expected += floating;
  }
  EXPECT_EQ(written, expected);
  EXPECT_GT(handled.load(), 0);
  // The test shows something only if signals did land inside each call.
  EXPECT_GT(landed[kInMalloc].load(), 0);
  EXPECT_GT(landed[kInFormatter].load(), 0);
  std::ostringstream where;
  where << landed[kInMalloc] << " signals landed inside malloc or free, "
        << landed[kInFormatter] << " inside vsnprintf, " << landed[kElsewhere]
        << " elsewhere";
  RecordProperty("landings", where.str());
}

// The error-message family's line from a handler, which lands inside
// malloc, inside the host's formatter and inside the thread's own _TAV_warnx:
// every line whole, the handler's between two of the thread's.
void warn_from_handler(int /*signal*/) {
  const int saved = errno;
  const int n = handled.fetch_add(1, std::memory_order_relaxed);
  landed[place].fetch_add(1, std::memory_order_relaxed);
  errno = ENOENT;
  _TAV_warn("signal %d: %#x %-5s|%c", n, n, "text", 'a' + n % 26);
  errno = saved;
}

TEST(SignalSafety, AHandlersWarnInsideMallocTheFormatterAndItsThreadsWarn) {
  struct sigaction old {};
  ASSERT_TRUE(install(warn_from_handler, &old));
  _TAV_setprogname("prog");
  StderrCapture capture;
  std::atomic<bool> done{false};
  std::thread sender =
      send_signals(pthread_self(), done, {kInMalloc, kInFormatter, kInWarn});
  unsigned sizes = 1;
  int own = 0;
  while (!done.load(std::memory_order_relaxed)) {
    // A line's write takes as long as many rounds of the others.
    for (int i = 0; i < 16; ++i) {
      in_malloc_and_formatter(sizes);
    }
    place = kInWarn;
    _TAV_warnx("own %d", own++);
    place = kElsewhere;
  }
  sender.join();
  const timespec pause{0, 50000000};
  nanosleep(&pause, nullptr);
  const std::string written = capture.finish();
  sigaction(SIGUSR1, &old, nullptr);
  _TAV_setprogname(nullptr);

  // The thread's own lines in order, and the handler's in order, each
  // whole.
  std::istringstream lines(written);
  std::string line;
  int next_own = 0;
  int next_handled = 0;
  while (std::getline(lines, line)) {
    char expected[256];
    std::snprintf(expected, sizeof expected, "prog: own %d", next_own);
    if (line == expected) {
      ++next_own;
      continue;
    }
    const int n = next_handled++;
    std::snprintf(expected, sizeof expected, "prog: signal %d: %#x %-5s|%c: %s",
                  n, n, "text", 'a' + n % 26, _TAV_strerror(ENOENT));
    ASSERT_EQ(line, expected);
  }
  EXPECT_EQ(next_own, own);
  EXPECT_EQ(next_handled, handled.load());
  EXPECT_GT(landed[kInMalloc].load(), 0);
  EXPECT_GT(landed[kInFormatter].load(), 0);
  EXPECT_GT(landed[kInWarn].load(), 0);
}
} // namespace
