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
#include "format/walk.h"
#include "kernel/kernel.h"
#include "likely.h"
#include "lock/lock.h"
#include "message_line.h"
#include "stream.h"

namespace {
// Output up to this size leaves in a single write call.
constexpr std::size_t kBufferSize = 4096;

using tav::format::copy_text;
using tav::format::kNeedsFormatter;
using tav::format::or_null;
using tav::format::Step;

// The rest of write_all, from the result of a first write that did not
// take every byte: on through partial writes, interrupted calls and a
// descriptor that would block.
__attribute__((noinline)) int write_rest(int descriptor, const char *data,
                                         std::size_t size, long written) {
  for (;;) {
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      if (size == 0) {
        return 0;
      }
    } else if (written == 0) {
      // No progress and no reason given: give up rather than spin.
      return EIO;
    } else {
      const int error = static_cast<int>(-written);
      if (error == EAGAIN || error == EWOULDBLOCK) {
        // A descriptor left non-blocking, perhaps by another program
        // sharing it: wait until it takes more, rather than lose the rest.
        long ready;
        while ((ready = tav::kernel::wait_writable(descriptor)) == -EINTR) {
        }
        if (ready < 0) {
          return static_cast<int>(-ready);
        }
      } else if (error != EINTR) {
        return error;
      }
    }
    written = tav::kernel::write(descriptor, data, size);
  }
}

// Writes every byte. Gives back 0, or the error that ended it.
inline int write_all(int descriptor, const char *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const long written = tav::kernel::write(descriptor, data, size);
  return written == static_cast<long>(size)
             ? 0
             : write_rest(descriptor, data, size, written);
}

// Writes under the stream's lock, as one call's output; `local` is the
// address of a local of the call (the buffer on the stack), which tells the
// lock where the call stands.
__attribute__((always_inline)) inline int write_locked(_TAV_FILE *stream,
                                                       const char *data,
                                                       std::size_t size,
                                                       const void *local) {
  const bool took = tav::take_lock(stream->lock, local);
  const int error = write_all(stream->descriptor, data, size);
  if (took) {
    tav::release_lock(stream->lock);
  }
  return error;
}

// The count of output written from the buffer, or -1 with errno set for
// the error that ended its write.
inline int sent_from_buffer(int error, std::size_t size) {
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(size);
}

// A stream's output, gathered on the stack. It leaves in one write when it
// fits the buffer; output that outgrows it streams out under the stream's
// lock, held from the first piece to the last. The sink of the walk
// (format/walk.h).
// cppcheck-suppress noConstructor ; start() sets it up for a walk
class StreamSink {
public:
  // Made ready for a walk; a call's quick path uses the buffer alone, and
  // leaves the rest unset.
  void start(_TAV_FILE *stream) {
    stream_ = stream;
    sent_ = 0;
    too_long_ = false;
    streaming_ = false;
    took_lock_ = false;
    error_ = 0;
  }

  char *begin() { return buffer_; }
  char *end() { return buffer_ + kBufferSize; }

  Step spill(char *&out, const char *rest, const char *piece, std::size_t size);

  // The end of the walk: the output written, and its count.
  int finish(const char *out) {
    if (streaming_) {
      return finish_streaming(out);
    }
    const auto size = static_cast<std::size_t>(out - buffer_);
    if (size == 0) {
      return 0;
    }
    return sent_from_buffer(write_locked(stream_, buffer_, size, buffer_),
                            size);
  }

private:
  void count(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - sent_) {
      too_long_ = true;
    } else {
      sent_ += size;
    }
  }
  void send(const char *data, std::size_t size) {
    error_ = write_all(stream_->descriptor, data, size);
    count(size);
  }
  int finish_streaming(const char *out);

  _TAV_FILE *stream_;
  // Bytes written before those now in the buffer, at most INT_MAX; past
  // that the output is too long to count.
  std::size_t sent_;
  bool too_long_;
  bool streaming_;
  bool took_lock_;
  int error_;
  char buffer_[kBufferSize];
};

// The first time, it makes sure that the rest of the format needs no
// formatter, so that nothing is written for output the formatter must
// make; then it takes the stream and starts streaming.
__attribute__((noinline)) Step StreamSink::spill(char *&out, const char *rest,
                                                 const char *piece,
                                                 std::size_t size) {
  if (!streaming_) {
    if (!tav::format::needs_no_formatter(rest)) {
      return Step::kToFormatter;
    }
    streaming_ = true;
    took_lock_ = tav::take_lock(stream_->lock, buffer_);
  }
  const auto used = static_cast<std::size_t>(out - buffer_);
  if (used > 0) {
    send(buffer_, used);
    out = buffer_;
    if (error_ != 0) {
      return Step::kStop;
    }
  }
  if (size >= kBufferSize) {
    // Copying a piece this large through the buffer would only cost more
    // write calls.
    send(piece, size);
  } else {
    std::memcpy(out, piece, size);
    out += size;
  }
  return error_ != 0 ? Step::kStop : Step::kGoOn;
}

// What is left in the buffer, the lock, the count.
__attribute__((noinline)) int StreamSink::finish_streaming(const char *out) {
  const auto used = static_cast<std::size_t>(out - buffer_);
  if (error_ == 0 && used > 0) {
    send(buffer_, used);
  }
  if (took_lock_) {
    tav::release_lock(stream_->lock);
  }
  if (error_ != 0) {
    errno = error_;
    return -1;
  }
  if (too_long_) {
    // Written whole all the same: only the count is beyond an int.
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(sent_);
}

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
__attribute__((always_inline)) inline int
write_own(_TAV_FILE *stream, const char *format, va_list *args) {
  // A format that starts with "%s", as both of a report's do and many a
  // line written after an error: the text first, and where plain text
  // alone follows, the write at once, with no walk.
  StreamSink sink; // left unset: the quick path uses only the buffer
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

// The call formatted by the host's formatter, then written as one call's
// output.
int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  // errno as the call began, whose text %m is.
  tav::format::ByHost host(format, errno);
  char buffer[kBufferSize + 1]; // and the NUL that vsnprintf adds
  va_list again;
  va_copy(again, args);
  // Output longer than INT_MAX fails here, and nothing is written.
  int error = 0;
  const int length = host.format(buffer, sizeof buffer, args, error);
  char *text = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof buffer) {
    // Output of any length is written whole, so a long one is formatted
    // again into memory of its size.
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    text = static_cast<char *>(std::malloc(size));
    if (text != nullptr) {
      (void)host.format(text, size, again, error);
    } else {
      error = ENOMEM;
    }
  }
  va_end(again);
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
// `format` or, where the host's formatter made it, the text `message`.
__attribute__((noinline)) int
put_message_line(_TAV_FILE *stream, const char *name, const char *format,
                 va_list *args, const char *message, const char *text) {
  tav::ready_to_take();
  StreamSink sink;
  sink.start(stream);
  char *out = sink.begin();
  // What follows in the format, for a spill's look ahead.
  const char *const rest =
      message == nullptr && format != nullptr ? format : "";
  const bool has_message = message != nullptr || format != nullptr;
  Step step = put_name(sink, out, rest, name);
  if (step == Step::kGoOn && has_message) {
    step = message != nullptr
               ? tav::format::put(sink, out, "", message, std::strlen(message))
               : tav::format::walk_format(sink, out, format, args);
  }
  if (step == Step::kGoOn) {
    step = put_end(sink, out, text != nullptr && has_message ? 2 : 0,
                   text != nullptr ? text : "");
  }
  return step == Step::kToFormatter ? kNeedsFormatter : sink.finish(out);
}

// The line whose message the host's formatter makes.
int write_formatted_message_line(_TAV_FILE *stream, const char *name,
                                 const char *format, va_list args,
                                 const char *text) {
  const int saved_errno = errno;
  tav::format::ByHost host(format, saved_errno);
  char buffer[kBufferSize + 1];
  va_list again;
  va_copy(again, args);
  int error = 0;
  const int length = host.format(buffer, sizeof buffer, args, error);
  char *message = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof buffer) {
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    message = static_cast<char *>(std::malloc(size));
    if (message != nullptr) {
      (void)host.format(message, size, again, error);
    } else {
      error = ENOMEM;
    }
  }
  va_end(again);
  int result = -1;
  if (error == 0) {
    result = put_message_line(stream, name, nullptr, nullptr, message, text);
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

int tav::write_message_line(_TAV_FILE *stream, const char *name,
                            const char *format, va_list args,
                            const char *text) {
  va_list walked;
  va_copy(walked, args);
  const int result =
      put_message_line(stream, name, format, &walked, nullptr, text);
  va_end(walked);
  return TAV_LIKELY(result != kNeedsFormatter)
             ? result
             : write_formatted_message_line(stream, name, format, args, text);
}

int _TAV_vfprintf(_TAV_FILE *stream, const char *format, va_list args) {
  va_list walked;
  va_copy(walked, args);
  const int result = write_own(stream, format, &walked);
  va_end(walked);
  return TAV_LIKELY(result != kNeedsFormatter)
             ? result
             : write_formatted_keeping_errno(stream, format, args);
}

// Its own walk, not a call of _TAV_vfprintf: the list is started again for
// the formatter rather than copied, a cost of every call saved.
int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = write_own(stream, format, &args);
  va_end(args);
  if (TAV_UNLIKELY(result == kNeedsFormatter)) {
    va_start(args, format);
    result = write_formatted_keeping_errno(stream, format, args);
    va_end(args);
  }
  return result;
}
