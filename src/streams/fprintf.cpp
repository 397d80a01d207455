// SPDX-License-Identifier: MIT
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "format/by_host.h"
#include "format/numbered.h"
#include "format/walk.h"
#include "likely.h"
#include "lock/lock.h"
#include "streams/stream_output.h"

namespace {
using tav::format::copy_text;
using tav::format::kNeedsFormatter;
using tav::format::or_null;
using tav::format::Step;
using tav::output::kBufferSize;
using tav::output::sent_from_buffer;
using tav::output::StreamSink;
using tav::output::write_locked;

// The length of a format that is plain text to its end, or -1 where a
// conversion (any '%') stands in it.
inline long plain_length(const char *text) {
  if (TAV_LIKELY(text[0] != '\0' && text[0] != '%' && text[1] == '\0')) {
    return 1; // a newline, a colon: found with no loop
  }
  long length = 0;
  for (; text[length] != '\0'; ++length) {
    if (text[length] == '%') {
      return -1;
    }
  }
  return length;
}

// The output of a call past its quick path: the text of a leading %s (or
// none) and the walk of the format from p on, in the caller's sink, whose
// buffer the quick path would have used: one buffer on the stack, not two,
// for a signal handler's small stack.
__attribute__((noinline)) int write_walked(StreamSink &sink, _TAV_FILE *stream,
                                           const char *p, va_list *args,
                                           const char *text,
                                           std::size_t text_size) {
  // Output that outgrows the buffer takes the stream below the frames of
  // the walk and a conversion; a first call's work is done up here.
  tav::ready_to_take();
  // cppcheck-suppress ctuuninitvar ; start() sets what the walk reads
  sink.start(stream);
  char *out = sink.begin();
  if (text != nullptr) {
    if (text_size <= kBufferSize) {
      copy_text(out, text, text_size);
      out += text_size;
    } else {
      const Step step = sink.spill(out, p, text, text_size);
      if (step != Step::kGoOn) {
        return step == Step::kToFormatter ? kNeedsFormatter : sink.finish(out);
      }
    }
  }
  return tav::format::walk(sink, out, p, args);
}

// The library's own formatting of a call: kNeedsFormatter, before a byte
// is written, for a conversion it leaves to the host's formatter. Inlined
// into each entry point, whose own list the arguments are then taken from
// directly rather than through a pointer.
__attribute__((always_inline)) inline int write_own(StreamSink &sink,
                                                    _TAV_FILE *stream,
                                                    const char *format,
                                                    va_list *args) {
  // A format that starts with "%s", as both of a report's do and many a
  // line written after an error: the text first, and where plain text
  // alone follows, the write at once, with no walk.
  if (TAV_UNLIKELY(format[0] != '%' || format[1] != 's')) {
    return write_walked(sink, stream, format, args, nullptr, 0);
  }
  const char *const text = or_null(va_arg(*args, const char *));
  const std::size_t text_size = std::strlen(text);
  const char *const tail = format + 2;
  const long tail_length = plain_length(tail);
  if (TAV_UNLIKELY(tail_length < 0 ||
                   static_cast<std::size_t>(tail_length) > kBufferSize ||
                   text_size >
                       kBufferSize - static_cast<std::size_t>(tail_length))) {
    return write_walked(sink, stream, tail, args, text, text_size);
  }
  const std::size_t size = text_size + static_cast<std::size_t>(tail_length);
  if (TAV_UNLIKELY(size == 0)) {
    return 0;
  }
  char *const buffer = sink.begin();
  if (TAV_LIKELY(tail_length == 1)) {
    buffer[text_size] = *tail; // a newline, a colon: no call for it
  } else {
    std::memcpy(buffer + text_size, tail,
                static_cast<std::size_t>(tail_length));
  }
  copy_text(buffer, text, text_size);
  return sent_from_buffer(write_locked(stream, buffer, size, buffer), size);
}

// A format of numbered arguments, as the library writes it, or
// kNeedsFormatter, with no argument read and nothing written, where the
// host's formatter must make it. In the entry point's sink: one buffer on
// the stack, not two.
__attribute__((noinline)) int write_numbered(StreamSink &sink,
                                             _TAV_FILE *stream,
                                             const char *format,
                                             va_list *args) {
  tav::ready_to_take();
  // cppcheck-suppress ctuuninitvar ; start() sets what the walk reads
  sink.start(stream);
  return tav::format::walk_numbered(sink, sink.begin(), format, args);
}

// The call formatted by the host's formatter, then written as one call's
// output.
int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  // errno as the call began, whose text %m is.
  tav::format::ByHost host(format, errno);
  char buffer[kBufferSize + 1]; // and the NUL that vsnprintf adds
  // Output of any length is written whole; longer than INT_MAX, it fails
  // here, and nothing is written.
  char *text = buffer;
  int error = 0;
  const int length =
      host.format_whole(buffer, sizeof buffer, args, text, error);
  if (error == 0) {
    error =
        write_locked(stream, text, static_cast<std::size_t>(length), buffer);
  }
  if (text != buffer) {
    std::free(text);
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return length;
}
} // namespace

namespace {
// The format again, for the C library's formatter, where the walk gave it
// up: from the first argument of `args`, which the walk has not used.
int write_formatted_keeping_errno(_TAV_FILE *stream, const char *format,
                                  va_list args) {
  // The formatter may touch errno on its way; a call that succeeds leaves
  // it as it found it.
  const int saved_errno = errno;
  const int result = write_formatted(stream, format, args);
  if (result >= 0) {
    errno = saved_errno;
  }
  return result;
}
} // namespace

int _TAV_vfprintf(_TAV_FILE *stream, const char *format, va_list args) {
  StreamSink sink; // left unset: the quick path uses only the buffer
  va_list walked;
  va_copy(walked, args);
  int result = write_own(sink, stream, format, &walked);
  va_end(walked);
  if (TAV_LIKELY(result != kNeedsFormatter)) {
    return result;
  }
  va_copy(walked, args);
  result = write_numbered(sink, stream, format, &walked);
  va_end(walked);
  return result != kNeedsFormatter
             ? result
             : write_formatted_keeping_errno(stream, format, args);
}

// Its own walk, not a call of _TAV_vfprintf: the list is started again for
// the formatter rather than copied, a cost of every call saved.
int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  StreamSink sink; // left unset: the quick path uses only the buffer
  va_list args;
  va_start(args, format);
  int result = write_own(sink, stream, format, &args);
  va_end(args);
  if (TAV_UNLIKELY(result == kNeedsFormatter)) {
    va_start(args, format);
    result = write_numbered(sink, stream, format, &args);
    va_end(args);
  }
  if (TAV_UNLIKELY(result == kNeedsFormatter)) {
    va_start(args, format);
    result = write_formatted_keeping_errno(stream, format, args);
    va_end(args);
  }
  return result;
}
