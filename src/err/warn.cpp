// SPDX-License-Identifier: MIT
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <cstdarg>

#include "err/message_line.h"
#include "program_name/program_name.h"
#include "streams/stream_output.h"

namespace {
// The line, with the text where it is not null. Inlined into each entry
// point, which writes the line in its own frame.
__attribute__((always_inline)) inline void
warn_line(const char *format, va_list *args, const char *text) {
  tav::output::StreamSink sink; // left unset: the line's writer sets it
  (void)tav::write_message_line(sink, &_TAV_stderr_, tav::program_name(),
                                format, args, text);
}

// The text is looked up before anything is written: errno as the call
// began, which the message's own %m also reports.
__attribute__((always_inline)) inline const char *errno_text() {
  return _TAV_strerror(errno);
}
} // namespace

// The caller's list is copied, to be taken from through a pointer.
void _TAV_vwarn(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  warn_line(format, &copy, errno_text());
  va_end(copy);
}

void _TAV_vwarnx(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  warn_line(format, &copy, nullptr);
  va_end(copy);
}

void _TAV_warn(const char *format, ...) {
  va_list args;
  va_start(args, format);
  warn_line(format, &args, errno_text());
  va_end(args);
}

void _TAV_warnx(const char *format, ...) {
  va_list args;
  va_start(args, format);
  warn_line(format, &args, nullptr);
  va_end(args);
}

void _TAV_vwarnc(int code, const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  warn_line(format, &copy, _TAV_strerror(code));
  va_end(copy);
}

void _TAV_warnc(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  warn_line(format, &args, _TAV_strerror(code));
  va_end(args);
}
