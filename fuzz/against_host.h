// SPDX-License-Identifier: MIT
// A call through the library, with descriptor 2 sent to a file, and into
// buffers of every size around the output's length (0, 1, the length less
// one, the length, one more), against the host's vsnprintf given the same
// format and arguments: the bytes, the result, nothing past a buffer's
// size, and errno left alone. A difference aborts, naming the format.
#ifndef TAV_FUZZ_AGAINST_HOST_H
#define TAV_FUZZ_AGAINST_HOST_H

#include <tav/stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// The call into buffers of each size around the output's length, against
// the host's output cut as snprintf cuts it.
template <class Arguments>
void expect_buffers_as_host(const std::string &format,
                            const Arguments &arguments,
                            const std::string &expected, int length) {
  const char *const f = format.c_str();
  const std::size_t whole = expected.size();
  constexpr std::size_t kGuard = 16;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1},
                                 whole > 0 ? whole - 1 : 0, whole, whole + 1}) {
    std::string buffer(size + kGuard, '\x5a');
    char *const start = size == 0 ? nullptr : &buffer[0];
    errno = 0;
    const int result = std::apply(
        [&](auto... a) { return _TAV_snprintf(start, size, f, a...); },
        arguments);
    if (result != length) {
      fail("_TAV_snprintf's result differs from vsnprintf's", format);
    }
    if (errno != 0) {
      fail("errno changed by a _TAV_snprintf that succeeded", format);
    }
    if (size > 0) {
      const std::size_t kept = size - 1 < whole ? size - 1 : whole;
      if (std::memcmp(buffer.data(), expected.data(), kept) != 0 ||
          buffer[kept] != '\0') {
        fail("_TAV_snprintf's bytes differ from vsnprintf's", format);
      }
    }
    if (buffer.find_first_not_of('\x5a', size) != std::string::npos) {
      fail("_TAV_snprintf wrote past the buffer's size", format);
    }
  }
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
  expect_buffers_as_host(format, arguments, expected, length);
}

} // namespace

#endif // TAV_FUZZ_AGAINST_HOST_H
