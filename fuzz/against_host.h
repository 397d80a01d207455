// SPDX-License-Identifier: MIT
// A call through the library, with descriptor 2 sent to a file, and into
// buffers of every size around the output's length (0, 1, the length less
// one, the length, one more), against the host's fprintf and snprintf given
// the same format and arguments: the bytes, the result, nothing past a
// buffer's size, and errno, left alone or the host's where the call fails.
// A difference aborts, naming the format.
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

// The call into buffers of each size around the output's length, each
// against the host's snprintf into a buffer of the same size: the result,
// every byte up to the guard's end, and errno, left alone by a call that
// succeeds and the host's where it fails.
template <class Arguments>
void expect_buffers_as_host(const std::string &format,
                            const Arguments &arguments, std::size_t whole) {
  const char *const f = format.c_str();
  constexpr std::size_t kGuard = 16;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1},
                                 whole > 0 ? whole - 1 : 0, whole, whole + 1}) {
    std::string host(size + kGuard, '\x5a');
    std::string ours = host;
    errno = 0;
    const int length = std::apply(
        [&](auto... a) {
          return std::snprintf(size == 0 ? nullptr : &host[0], size, f, a...);
        },
        arguments);
    const int host_error = length < 0 ? errno : 0;
    errno = 0;
    const int result = std::apply(
        [&](auto... a) {
          return _TAV_snprintf(size == 0 ? nullptr : &ours[0], size, f, a...);
        },
        arguments);
    if (result != length) {
      fail("_TAV_snprintf's result differs from snprintf's", format);
    }
    if (errno != host_error) {
      fail(length < 0 ? "_TAV_snprintf's errno differs from snprintf's"
                      : "errno changed by a _TAV_snprintf that succeeded",
           format);
    }
    if (ours != host) {
      fail("_TAV_snprintf's bytes differ from snprintf's", format);
    }
  }
}

// The call through the library and through the host, compared. Where the
// host fails (a wide character the locale has no bytes for), what it wrote
// before the failure is what the host's own stream got.
template <class Arguments>
void expect_as_host(const std::string &format, const Arguments &arguments) {
  static const int capture = fileno(std::tmpfile());
  static std::FILE *const host_stream = std::tmpfile();
  const char *const f = format.c_str();
  std::rewind(host_stream);
  if (ftruncate(fileno(host_stream), 0) != 0) {
    std::abort();
  }
  errno = 0;
  const int length = std::apply(
      [f](auto... a) { return std::fprintf(host_stream, f, a...); }, arguments);
  const int host_error = length < 0 ? errno : 0;
  std::fflush(host_stream);
  const std::string expected = read_file(fileno(host_stream));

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
    fail("the result differs from fprintf's", format);
  }
  if (read_file(capture) != expected) {
    fail("the bytes written differ from fprintf's", format);
  }
  if (error != host_error) {
    fail(length < 0 ? "errno differs from fprintf's"
                    : "errno changed by a call that succeeded",
         format);
  }
  expect_buffers_as_host(format, arguments, expected.size());
}

} // namespace

#endif // TAV_FUZZ_AGAINST_HOST_H
