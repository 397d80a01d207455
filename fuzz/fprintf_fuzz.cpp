// SPDX-License-Identifier: MIT
// Writes fuzzed formats through the real library, with descriptor 2 sent to
// a file, and checks the bytes written and the result against the host's
// vsnprintf into memory.
//
// Input: a sequence of pieces, each led by a byte that chooses it: text
// (the next byte gives its length), %s with a string of a fuzzed length
// around 4096 or with a null pointer, %%, or a string conversion with a
// width or a precision. At most eight conversions; every one takes a
// string.
#include <tav/stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "against_host.h"

namespace {
constexpr int kMostArguments = 8;
const char *const kFormatted[] = {"%5s", "%.3s", "%-9.2s", "%12s", "%.0s"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::string format;
  std::vector<std::string> strings;
  const char *arguments[kMostArguments] = {};
  int count = 0;
  std::size_t at = 0;
  strings.reserve(kMostArguments);
  while (at < size && count < kMostArguments) {
    const std::uint8_t choice = data[at++];
    switch (choice % 5) {
    case 0: { // text, with no '%' and no NUL
      const std::size_t length = at < size ? data[at++] : 0;
      for (std::size_t i = 0; i < length && at < size; ++i, ++at) {
        const char c = static_cast<char>(data[at]);
        format += c == '%' || c == '\0' ? 'x' : c;
      }
      break;
    }
    case 1: { // %s, 3584 to 4607 bytes
      std::size_t length = 3584;
      if (at + 1 < size) {
        length += (data[at] << 8 | data[at + 1]) % 1024;
        at += 2;
      }
      strings.emplace_back(length, static_cast<char>('a' + choice % 26));
      arguments[count++] = strings.back().c_str();
      format += "%s";
      break;
    }
    case 2:
      format += "%%";
      break;
    case 3: { // a conversion for the formatter
      strings.emplace_back(1 + choice % 40, 'f');
      arguments[count++] = strings.back().c_str();
      format += kFormatted[(choice / 5) % 5];
      break;
    }
    default: // a null string
      arguments[count++] = nullptr;
      format += "%s";
      break;
    }
  }

  expect_as_host(format,
                 std::make_tuple(arguments[0], arguments[1], arguments[2],
                                 arguments[3], arguments[4], arguments[5],
                                 arguments[6], arguments[7]));
  return 0;
}
