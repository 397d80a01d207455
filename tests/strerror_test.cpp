// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {
TEST(Strerror, GivesTheHostsTextForKnownNumbers) {
  struct Case {
    int number;
    const char *text;
  };
  const Case cases[] = {
    {0, "Success"},
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EINTR, "Interrupted system call"},
#if defined(EHWPOISON)
    {EHWPOISON, "Memory page has hardware error"},
#endif
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(_TAV_strerror(c.number), c.text) << c.number;
  }
}

#if defined(_WIN32)
// The C runtime's own text for a number, which has one text for every
// number it does not know.
std::string host_text(int number) {
  char text[256];
  char unknown[256];
  (void)strerror_s(text, sizeof text, number);
  (void)strerror_s(unknown, sizeof unknown, INT_MAX);
  return number == 0 || std::strcmp(text, unknown) != 0
             ? text
             : "Unknown error " + std::to_string(number);
}
// A number just past those the host knows.
constexpr int kPastTheKnown = 43;
#else
// The host's own text for a number, from its table.
std::string host_text(int number) {
  const char *text = strerrordesc_np(number);
  return text != nullptr ? text : "Unknown error " + std::to_string(number);
}
constexpr int kPastTheKnown = EHWPOISON + 1;
#endif

TEST(Strerror, AgreesWithTheHostForEveryNumberItMayKnow) {
  for (int number = -1; number <= 200; ++number) {
    EXPECT_EQ(_TAV_strerror(number), host_text(number)) << number;
  }
}

TEST(Strerror, NamesAnyOtherNumber) {
  for (const int number : {-1, INT_MIN, INT_MAX, kPastTheKnown, 4096}) {
    EXPECT_EQ(std::string(_TAV_strerror(number)),
              "Unknown error " + std::to_string(number));
  }
}

TEST(Strerror, TextStaysValidWhileOtherThreadsLookUp) {
  const char *mine = _TAV_strerror(-5);
  std::thread other([] {
    for (int number = -100; number < -6; ++number) {
      EXPECT_EQ(std::string(_TAV_strerror(number)),
                "Unknown error " + std::to_string(number));
    }
  });
  other.join();
  EXPECT_STREQ(mine, "Unknown error -5");
}

// An unknown number's text lasts through the thread's next eight, from any
// place in the thread's storage: each round starts a text a little further
// on, and the longest texts leave the most room unused at a wrap.
TEST(Strerror, AnUnknownNumbersTextLastsThroughTheNextEight) {
  std::thread([] {
    const std::string longest = "Unknown error " + std::to_string(INT_MIN);
    for (int round = 0; round < 300; ++round) {
      (void)_TAV_strerror(round % 10 == 0 ? 123456789 : round);
      const char *text = _TAV_strerror(INT_MIN);
      for (int later = 0; later < 8; ++later) {
        (void)_TAV_strerror(INT_MIN);
      }
      ASSERT_EQ(text, longest) << "round " << round;
    }
  }).join();
}

TEST(Strerror, LeavesErrnoAlone) {
  errno = EPIPE;
  _TAV_strerror(-1);
  _TAV_strerror(ENOENT);
  EXPECT_EQ(errno, EPIPE);
}
} // namespace
