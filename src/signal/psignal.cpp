// SPDX-License-Identifier: MIT
#include <tav/signal.h>
#include <tav/stdio.h>

#include "err/message_line.h"
#include "streams/stream_output.h"

// POSIX's line, "prefix: description\n", is the error-message family's
// line with the prefix for the program's name and no message: one call's
// output, so one write where it fits, unlike the prefix report, whose two
// calls and colon without a blank are its own.
void _TAV_psignal(int signal, const char *prefix) {
  const char *text = _TAV_strsignal(signal);
  tav::output::StreamSink sink; // left unset: the line's writer sets it
  (void)tav::write_message_line(sink, &_TAV_stderr_,
                                prefix != nullptr ? prefix : "", nullptr,
                                nullptr, text);
}
