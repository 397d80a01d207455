// SPDX-License-Identifier: MIT
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <cstdarg>

#include "message_line.h"
#include "program_name/program_name.h"

namespace {
// The text is looked up before anything is written: errno as the call
// began, which the message's own %m also reports. Each entry point calls
// this rather than another entry point, which is an exported name.
inline void warn_line(const char *format, va_list args, bool with_text) {
  const char *const text = with_text ? _TAV_strerror(errno) : nullptr;
  (void)tav::write_message_line(&_TAV_stderr_, tav::program_name(), format,
                                args, text);
}
} // namespace

void _TAV_vwarn(const char *format, va_list args) {
  warn_line(format, args, true);
}

void _TAV_vwarnx(const char *format, va_list args) {
  warn_line(format, args, false);
}

void _TAV_warn(const char *format, ...) {
  va_list args;
  va_start(args, format);
  warn_line(format, args, true);
  va_end(args);
}

void _TAV_warnx(const char *format, ...) {
  va_list args;
  va_start(args, format);
  warn_line(format, args, false);
  va_end(args);
}
