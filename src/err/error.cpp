// SPDX-License-Identifier: MIT
// GNU's error(3) and error_at_line(3) on the library's writer, as GNU
// documents them: the C library's stdout flushed first, so that what the
// program printed before comes before the line; the name as the program
// was started (program_invocation_name), or the program's own function
// in its place; a count of the lines; and, where the program asks, one
// line for a file and line at the most. The line itself is one write.
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err/message_line.h"
#include "program_name/program_name.h"
#include "streams/stream_output.h"

unsigned int _TAV_error_message_count = 0;
int _TAV_error_one_per_line = 0;
void (*_TAV_error_print_progname)(void) = nullptr;

namespace {
// The name the line starts with, after stdout is flushed: none where the
// program's function has written its own.
const char *gnu_line_name() {
  (void)std::fflush(stdout);
  void (*const print_name)(void) = _TAV_error_print_progname;
  if (print_name != nullptr) {
    print_name();
    return "";
  }
  return tav::invocation_name();
}

// The line counted, and the exit where there is a status.
void after_the_line(int status) {
  __atomic_fetch_add(&_TAV_error_message_count, 1U, __ATOMIC_RELAXED);
  if (status != 0) {
    std::exit(status);
  }
}

// The place of the last line of _TAV_error_at_line, for
// _TAV_error_one_per_line.
std::atomic<const char *> last_file{nullptr};
std::atomic<unsigned int> last_line{0};

// Whether the line is about the same place as the one before; the place
// kept for the next.
bool same_place_again(const char *file, unsigned int line) {
  const char *const before = last_file.exchange(file);
  const unsigned int line_before = last_line.exchange(line);
  return before != nullptr && line_before == line &&
         (before == file || std::strcmp(before, file) == 0);
}
} // namespace

void _TAV_error(int status, int number, const char *format, ...) {
  const char *const text = number != 0 ? _TAV_strerror(number) : nullptr;
  const char *const name = gnu_line_name();
  va_list args;
  va_start(args, format);
  tav::output::StreamSink sink; // left unset: the line's writer sets it
  (void)tav::write_message_line(sink, &_TAV_stderr_, name, format, &args, text);
  va_end(args);
  after_the_line(status);
}

// A line that _TAV_error_one_per_line leaves out is not counted; the exit
// a status asks for is made all the same.
void _TAV_error_at_line(int status, int number, const char *file,
                        unsigned int line, const char *format, ...) {
  if (file != nullptr && _TAV_error_one_per_line != 0 &&
      same_place_again(file, line)) {
    if (status != 0) {
      std::exit(status);
    }
    return;
  }
  const char *const text = number != 0 ? _TAV_strerror(number) : nullptr;
  const char *const name = gnu_line_name();
  const tav::LinePlace place = {file, line};
  va_list args;
  va_start(args, format);
  tav::output::StreamSink sink; // left unset: the line's writer sets it
  (void)tav::write_message_line_walked(sink, &_TAV_stderr_, name, format, &args,
                                       nullptr, text,
                                       file != nullptr ? &place : nullptr);
  va_end(args);
  after_the_line(status);
}
