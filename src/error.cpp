// SPDX-License-Identifier: MIT
#include <tav/err.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cstdarg>
#include <cstdlib>

#include "message_line.h"
#include "program_name/program_name.h"
#include "stream_output.h"

// GNU's error(3) line on the library's writer. Unlike GNU's, it flushes
// no stdio stream first and keeps no count of messages: the line is one
// write, and with a status of 0 the call is async-signal-safe.
void _TAV_error(int status, int number, const char *format, ...) {
  const char *const text = number != 0 ? _TAV_strerror(number) : nullptr;
  va_list args;
  va_start(args, format);
  tav::output::StreamSink sink; // left unset: the line's writer sets it
  (void)tav::write_message_line(sink, &_TAV_stderr_, tav::program_name(),
                                format, &args, text);
  va_end(args);
  if (status != 0) {
    std::exit(status);
  }
}
