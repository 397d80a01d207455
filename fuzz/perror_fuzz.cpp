// SPDX-License-Identifier: MIT
// Makes a report through the real library from fuzzed input, with
// descriptor 2 sent to a file, and checks every byte of what arrives.
//
// Input: the first four bytes are the error number; the rest is the prefix,
// up to its first NUL. An input of fewer than five bytes reports with a null
// prefix.
#include <tav/stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "fixtures.h"

namespace {
// The message text the report must carry, from the host's own table.
std::string expected_text(int number) {
  const char *text = strerrordesc_np(number);
  return text != nullptr ? text : "Unknown error " + std::to_string(number);
}

void fail(const char *what, const std::string &expected,
          const std::string &got) {
  std::fprintf(stdout, "%s\nexpected: [%s]\ngot:      [%s]\n", what,
               expected.c_str(), got.c_str());
  std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  static const int capture = fileno(std::tmpfile());

  int number = 0;
  if (size >= sizeof number) {
    std::memcpy(&number, data, sizeof number);
    data += sizeof number;
    size -= sizeof number;
  }
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const char *prefix = size > 0 ? bytes.c_str() : nullptr;

  std::string expected;
  if (prefix != nullptr && prefix[0] != '\0') {
    expected = std::string(prefix) + ":";
  }
  expected += expected_text(number) + "\n";

  if (ftruncate(capture, 0) != 0 || lseek(capture, 0, SEEK_SET) != 0) {
    std::abort();
  }
  const int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  errno = number;
  _TAV_perror(prefix);
  const int after = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);

  const std::string got = read_file(capture);
  if (got != expected) {
    fail("report differs", expected, got);
  }
  if (after != number) {
    fail("errno changed by a report that was written out",
         std::to_string(number), std::to_string(after));
  }
  return 0;
}
