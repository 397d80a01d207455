// SPDX-License-Identifier: MIT
// A line of the error-message family past its quick path (message_line.h):
// walked from its format into the entry point's sink, or made by the host's
// formatter and put in as a text.
#include "err/message_line.h"

#include <tav/stdio.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "format/by_host.h"
#include "format/numbered.h"
#include "format/walk.h"
#include "likely.h"
#include "streams/stream_output.h"

namespace {
using tav::format::copy_text;
using tav::format::kNeedsFormatter;
using tav::format::Step;
using tav::output::kBufferSize;
using tav::output::StreamSink;

// The name and ": " that start a line of the error-message family, at the
// start of an empty sink: where they fit, with no look at the room left.
inline Step put_name(StreamSink &sink, char *&out, const char *rest,
                     const char *name) {
  const std::size_t size = std::strlen(name);
  if (TAV_LIKELY(size != 0 && size <= kBufferSize - 2)) {
    copy_text(out, name, size);
    out += size;
    out[0] = ':';
    out[1] = ' ';
    out += 2;
    return Step::kGoOn;
  }
  if (size == 0) {
    return Step::kGoOn;
  }
  const Step step = tav::format::put(sink, out, rest, name, size);
  return step == Step::kGoOn ? tav::format::put(sink, out, rest, ": ", 2)
                             : step;
}

// The name, then ":", the file, ":", the line and ": ": the start of a line
// of error_at_line. An empty name (one a program's function wrote) leaves
// out the name and its ":".
Step put_name_and_place(StreamSink &sink, char *&out, const char *rest,
                        const char *name, const tav::LinePlace &place) {
  char digits[16];
  char *const digits_end = digits + sizeof digits;
  char *first = digits_end;
  unsigned int line = place.line;
  do {
    *--first = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  const std::size_t name_size = std::strlen(name);
  const char *const pieces[] = {name, ":", place.file, ":", first, ": "};
  const std::size_t sizes[] = {name_size,
                               name_size != 0 ? 1U : 0U,
                               std::strlen(place.file),
                               1,
                               static_cast<std::size_t>(digits_end - first),
                               2};
  Step step = Step::kGoOn;
  for (std::size_t i = 0; i < 6 && step == Step::kGoOn; ++i) {
    step = tav::format::put(sink, out, rest, pieces[i], sizes[i]);
  }
  return step;
}

// The end of the line: ": " (separator, 2 or 0 bytes), the text and "\n",
// with one look at the room where they fit.
inline Step put_end(StreamSink &sink, char *&out, std::size_t separator,
                    const char *text) {
  const std::size_t size = std::strlen(text);
  if (TAV_LIKELY(separator + size <
                 static_cast<std::size_t>(sink.end() - out))) {
    if (separator != 0) {
      out[0] = ':';
      out[1] = ' ';
    }
    out += separator;
    copy_text(out, text, size);
    out += size;
    *out++ = '\n';
    return Step::kGoOn;
  }
  Step step = tav::format::put(sink, out, "", ": ", separator);
  if (step == Step::kGoOn) {
    step = tav::format::put(sink, out, "", text, size);
  }
  return step == Step::kGoOn ? tav::format::put(sink, out, "", "\n", 1) : step;
}

// A line of the error-message family, its message either walked from
// `format` (a format of numbered arguments, that the library takes so,
// where `numbered`) or, where the host's formatter made it, the text
// `message`.
int put_message_line(StreamSink &sink, _TAV_FILE *stream, const char *name,
                     const char *format, va_list *args, const char *message,
                     const char *text, const tav::LinePlace *place,
                     bool numbered = false) {
  const int saved_errno = errno;
  tav::ready_to_take();
  // cppcheck-suppress ctuuninitvar ; start() sets what the walk reads
  sink.start(stream);
  char *out = sink.begin();
  // What follows in the format, for a spill's look ahead: a numbered one
  // is known to need no formatter.
  const char *const rest =
      message == nullptr && format != nullptr && !numbered ? format : "";
  const bool has_message = message != nullptr || format != nullptr;
  Step step = place != nullptr
                  ? put_name_and_place(sink, out, rest, name, *place)
                  : put_name(sink, out, rest, name);
  if (step == Step::kGoOn && has_message) {
    if (message != nullptr) {
      step = tav::format::put(sink, out, "", message, std::strlen(message));
    } else if (numbered) {
      step = tav::format::walk_numbered_format(sink, out, format, args);
    } else {
      step = tav::format::walk_format(sink, out, format, args);
    }
    // A conversion the locale cannot write (EILSEQ) ends the message where
    // it stands; the line goes on, its end and newline as always.
    if (step == Step::kFail) {
      step = Step::kGoOn;
    }
  }
  if (step == Step::kGoOn) {
    step = put_end(sink, out, text != nullptr && has_message ? 2 : 0,
                   text != nullptr ? text : "");
  }
  if (step == Step::kToFormatter) {
    return kNeedsFormatter;
  }
  const int result = sink.finish(out);
  // The family gives no count: a line past INT_MAX bytes, written whole,
  // leaves errno as it was.
  if (sink.only_uncounted()) {
    errno = saved_errno;
  }
  return result;
}

// The line whose message the host's formatter makes.
int write_formatted_message_line(StreamSink &sink, _TAV_FILE *stream,
                                 const char *name, const char *format,
                                 va_list args, const char *text,
                                 const tav::LinePlace *place) {
  const int saved_errno = errno;
  tav::format::ByHost host(format, saved_errno);
  char buffer[kBufferSize + 1];
  char *message = buffer;
  int error = 0;
  (void)host.format_whole(buffer, sizeof buffer, args, message, error);
  int result = -1;
  if (error == 0) {
    result = put_message_line(sink, stream, name, nullptr, nullptr, message,
                              text, place);
  }
  if (message != buffer) {
    std::free(message);
  }
  if (error != 0) {
    errno = error;
  } else if (result >= 0) {
    errno = saved_errno;
  }
  return result;
}
} // namespace

int tav::write_message_line_walked(StreamSink &sink, _TAV_FILE *stream,
                                   const char *name, const char *format,
                                   va_list *args, const char *message,
                                   const char *text, const LinePlace *place) {
  if (format == nullptr) {
    return put_message_line(sink, stream, name, nullptr, nullptr, message, text,
                            place);
  }
  va_list walked;
  va_copy(walked, *args);
  int result = put_message_line(sink, stream, name, format, &walked, nullptr,
                                text, place);
  va_end(walked);
  if (TAV_LIKELY(result != kNeedsFormatter)) {
    return result;
  }
  if (tav::format::takes_numbered(format)) {
    va_copy(walked, *args);
    result = put_message_line(sink, stream, name, format, &walked, nullptr,
                              text, place, true);
    va_end(walked);
    return result;
  }
  return write_formatted_message_line(sink, stream, name, format, *args, text,
                                      place);
}
