// SPDX-License-Identifier: MIT
// A C library that gives one text for every number it does not know, with
// no number in it, as musl's "No error information": the library's texts
// still say which number it was. This program stands in for the host's
// strerror_r, in both its forms, and gives that one text where glibc's
// would be its own "Unknown error N" (and for 0, as musl does); otherwise
// it gives glibc's.
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {
constexpr char kTextForAnyUnknown[] = "No error information";
bool one_text_for_unknowns = false;
int calls = 0;

bool generic(int number, const char *text) {
  return one_text_for_unknowns &&
         (number == 0 || std::strncmp(text, "Unknown error ", 14) == 0);
}

void copy(char *buffer, std::size_t size, const char *text) {
  if (size > 0) {
    const std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
}
} // namespace

extern "C" {
// The GNU form.
char *strerror_r(int number, char *buffer, std::size_t size) noexcept {
  using Gnu = char *(*)(int, char *, std::size_t);
  static const auto host =
      reinterpret_cast<Gnu>(dlsym(RTLD_NEXT, "strerror_r"));
  ++calls;
  char *text = host(number, buffer, size);
  if (generic(number, text)) {
    copy(buffer, size, kTextForAnyUnknown);
    return buffer;
  }
  return text;
}

// The POSIX form, under the name glibc gives it.
int __xpg_strerror_r(int number, char *buffer, std::size_t size) {
  using Posix = int (*)(int, char *, std::size_t);
  static const auto host =
      reinterpret_cast<Posix>(dlsym(RTLD_NEXT, "__xpg_strerror_r"));
  ++calls;
  const int result = host(number, buffer, size);
  if (generic(number, buffer)) {
    copy(buffer, size, kTextForAnyUnknown);
    return 0;
  }
  return result;
}
}

namespace {
class OneTextForUnknowns : public ::testing::Test {
protected:
  void SetUp() override {
    calls = 0;
    (void)_TAV_strerror(ENOENT);
    if (calls == 0) {
      GTEST_SKIP() << "this build takes its texts from the C library's table, "
                      "not from strerror_r";
    }
    one_text_for_unknowns = true;
  }
  void TearDown() override { one_text_for_unknowns = false; }
};

TEST_F(OneTextForUnknowns, AnUnknownNumberKeepsItsNumber) {
  struct Case {
    int number;
    const char *text;
  };
  const Case cases[] = {
      {123456, "Unknown error 123456"},
      {-1, "Unknown error -1"},
      {INT_MIN, "Unknown error -2147483648"},
      // The number the library compares others' texts with.
      {INT_MAX, "Unknown error 2147483647"},
      {INT_MAX - 1, "Unknown error 2147483646"},
      // Known numbers keep the host's texts, and 0 its own, whatever it is.
      {ENOENT, "No such file or directory"},
      {EHWPOISON, "Memory page has hardware error"},
      {0, kTextForAnyUnknown},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(_TAV_strerror(c.number), c.text) << c.number;
  }
}

TEST_F(OneTextForUnknowns, LeavesErrnoAlone) {
  errno = EDOM;
  (void)_TAV_strerror(4242);
  EXPECT_EQ(errno, EDOM);
}
} // namespace
