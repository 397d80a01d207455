// SPDX-License-Identifier: MIT
// The line of the error-message family (tav/err.h), written as one call's
// output on the stream: in one write where it fits the buffer, streamed
// whole under the stream's lock where it is longer. Inlined into each
// entry point, whose sink it writes from (stream_output.h says why).
#ifndef TAV_SRC_ERR_MESSAGE_LINE_H
#define TAV_SRC_ERR_MESSAGE_LINE_H

#include <tav/stdio.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "format/walk.h"
#include "likely.h"
#include "streams/stream_output.h"

namespace tav {

// Where a message of GNU's error_at_line is about: "file:line" after the
// name and ":".
struct LinePlace {
  const char *file;
  unsigned int line;
};

// The line past its quick path, in the same sink (message_line.cpp): its
// message walked from `format` and `*args`, which it leaves as they were,
// or given as the text `message` (with a null format); with the place,
// where there is one, after the name.
__attribute__((noinline)) int
write_message_line_walked(output::StreamSink &sink, _TAV_FILE *stream,
                          const char *name, const char *format, va_list *args,
                          const char *message, const char *text,
                          const LinePlace *place = nullptr);

// `name` and ": " (left out for an empty name), the message that `format`
// and `args` make (none for a null format), ": " (only after a message)
// and `text` where it is not null, then "\n". Gives the bytes written, or
// -1 with errno set. A message of "%s" (the usual one) or none, in a line
// that fits the buffer, is copied and written with no walk. `*args` is
// the entry point's own list, taken from directly.
__attribute__((always_inline)) inline int
write_message_line(output::StreamSink &sink, _TAV_FILE *stream,
                   const char *name, const char *format, va_list *args,
                   const char *text) {
  const char *message = nullptr;
  if (format != nullptr) {
    if (TAV_UNLIKELY(format[0] != '%' || format[1] != 's' ||
                     format[2] != '\0')) {
      return write_message_line_walked(sink, stream, name, format, args,
                                       nullptr, text);
    }
    message = format::or_null(va_arg(*args, const char *));
  }
  const std::size_t name_size = std::strlen(name);
  const std::size_t message_size =
      message != nullptr ? std::strlen(message) : 0;
  const std::size_t text_size = text != nullptr ? std::strlen(text) : 0;
  // Each below the buffer's size, so that the sum cannot wrap.
  constexpr std::size_t kRoom = output::kBufferSize;
  const std::size_t name_end = name_size != 0 ? 2 : 0;
  const std::size_t separator = message != nullptr && text != nullptr ? 2 : 0;
  const std::size_t size =
      name_size + name_end + message_size + separator + text_size + 1;
  if (TAV_UNLIKELY(name_size >= kRoom || message_size >= kRoom ||
                   text_size >= kRoom || size > kRoom)) {
    return write_message_line_walked(sink, stream, name, nullptr, nullptr,
                                     message, text);
  }
  char *const buffer = sink.begin();
  char *out = buffer;
  format::copy_text(out, name, name_size);
  out += name_size;
  out[0] = ':';
  out[1] = ' ';
  out += name_end;
  format::copy_text(out, message, message_size);
  out += message_size;
  out[0] = ':';
  out[1] = ' ';
  out += separator;
  format::copy_text(out, text, text_size);
  out += text_size;
  *out = '\n';
  return output::sent_from_buffer(
      output::write_locked(stream, buffer, size, buffer), size);
}

} // namespace tav

#endif // TAV_SRC_ERR_MESSAGE_LINE_H
