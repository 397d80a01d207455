// SPDX-License-Identifier: MIT
// A call through the library, with descriptor 2 sent to a file, against
// the host's vsnprintf given the same format and arguments: the bytes, the
// result, and errno left alone. A difference aborts, naming the format.
#ifndef TAV_FUZZ_AGAINST_HOST_H
#define TAV_FUZZ_AGAINST_HOST_H

#include <tav/stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include <unistd.h>

#include "fixtures.h"

// The formats are made at run time, as the fuzzer draws them.
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"

namespace {
void fail(const char *what, const std::string &format) {
  std::fprintf(stderr, "%s, for the format [%s]\n", what, format.c_str());
  std::abort();
}

// The call through the library and through the host, compared.
template <class Arguments>
void expect_as_host(const std::string &format, const Arguments &arguments) {
  static const int capture = fileno(std::tmpfile());
  const char *const f = format.c_str();
  const int length = std::apply(
      [f](auto... a) { return std::snprintf(nullptr, 0, f, a...); }, arguments);
  std::string expected(static_cast<std::size_t>(length < 0 ? 0 : length) + 1,
                       '\0');
  std::apply(
      [&](auto... a) { std::snprintf(&expected[0], expected.size(), f, a...); },
      arguments);
  expected.pop_back();

  if (ftruncate(capture, 0) != 0 || lseek(capture, 0, SEEK_SET) != 0) {
    std::abort();
  }
  const int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  errno = 0;
  const int result = std::apply(
      [f](auto... a) { return _TAV_fprintf(&_TAV_stderr_, f, a...); },
      arguments);
  const int error = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);

  if (result != length) {
    fail("the result differs from vsnprintf's", format);
  }
  if (read_file(capture) != expected) {
    fail("the bytes written differ from vsnprintf's", format);
  }
  if (error != 0) {
    fail("errno changed by a call that succeeded", format);
  }
}

} // namespace

#endif // TAV_FUZZ_AGAINST_HOST_H
