// SPDX-License-Identifier: MIT
// The line of the error-message family (tav/err.h), written by the
// stream's writer (fprintf.cpp) as one call's output: in one write where
// it fits the writer's buffer, streamed whole under the stream's lock
// where it is longer.
#ifndef TAV_SRC_MESSAGE_LINE_H
#define TAV_SRC_MESSAGE_LINE_H

#include <tav/stdio.h>

#include <cstdarg>

namespace tav {

// `name` and ": " (left out for an empty name), the message that `format`
// and `args` make (none for a null format), ": " (only after a message)
// and `text` where it is not null, then "\n". Gives the bytes written, or
// -1 with errno set.
int write_message_line(_TAV_FILE *stream, const char *name, const char *format,
                       va_list args, const char *text);

} // namespace tav

#endif // TAV_SRC_MESSAGE_LINE_H
