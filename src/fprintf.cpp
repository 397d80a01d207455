// SPDX-License-Identifier: MIT
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel.h"
#include "lock/lock.h"
#include "stream.h"

namespace {
// Output up to this size leaves in a single write call.
constexpr std::size_t kBufferSize = 4096;

// What the walk of a format gives back, having written nothing, for a
// conversion other than %s and %%: the general formatter takes it.
constexpr int kNeedsFormatter = -2;

// Writes every byte, through partial writes, interrupted calls and a
// descriptor that would block. Gives back 0, or the error that ended it.
int write_all(int descriptor, const char *data, std::size_t size) {
  while (size > 0) {
    const long written = tav::kernel::write(descriptor, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0) {
      // No progress and no reason given: give up rather than spin.
      return EIO;
    }
    const int error = static_cast<int>(-written);
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // A descriptor left non-blocking, perhaps by another program sharing
      // it: wait until it takes more, rather than lose the rest.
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
  return 0;
}

// Writes under the stream's lock, as one call's output.
int write_locked(_TAV_FILE *stream, const char *data, std::size_t size) {
  const bool took = tav::take_lock(stream->lock);
  const int error = write_all(stream->descriptor, data, size);
  if (took) {
    tav::release_lock(stream->lock);
  }
  return error;
}

// Whether the format from here on holds no conversion other than %s, %m
// and %%.
bool is_plain(const char *format) {
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      ++p;
      if (*p != 's' && *p != 'm' && *p != '%') {
        return false;
      }
    }
  }
  return true;
}

// Plain output gathered on the stack. It leaves in one write when it fits
// the buffer; output that outgrows it streams out under the stream's lock,
// held from the first piece to the last.
struct Output {
  _TAV_FILE *stream;
  // Bytes written before those now in the buffer, at most INT_MAX; past
  // that the output is too long to count.
  std::size_t sent;
  bool too_long;
  bool streaming;
  bool took_lock;
  int error;
  char buffer[kBufferSize];
};

void count(Output &output, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX) - output.sent) {
    output.too_long = true;
  } else {
    output.sent += size;
  }
}

void send(Output &output, const char *data, std::size_t size) {
  output.error = write_all(output.stream->descriptor, data, size);
  count(output, size);
}

// Takes a piece that does not fit what is left of the buffer, with *out
// the buffer's end of use. The first time, it makes sure that the rest of
// the format needs no formatter, so that nothing is written for output the
// formatter must make; then it takes the stream and starts streaming. Gives
// back false where the formatter must take over; otherwise output.error
// tells whether the output goes on.
__attribute__((noinline)) bool spill(Output &output, char *&out,
                                     const char *rest, const char *piece,
                                     std::size_t size) {
  if (!output.streaming) {
    if (!is_plain(rest)) {
      return false;
    }
    output.streaming = true;
    output.took_lock = tav::take_lock(output.stream->lock);
  }
  const auto used = static_cast<std::size_t>(out - output.buffer);
  if (used > 0) {
    send(output, output.buffer, used);
    out = output.buffer;
    if (output.error != 0) {
      return true;
    }
  }
  if (size >= kBufferSize) {
    // Copying a piece this large through the buffer would only cost more
    // write calls.
    send(output, piece, size);
  } else {
    std::memcpy(out, piece, size);
    out += size;
  }
  return true;
}

// The end of a streamed output: what is left in the buffer, the lock, the
// count.
__attribute__((noinline)) int finish_streaming(Output &output,
                                               const char *out) {
  const auto used = static_cast<std::size_t>(out - output.buffer);
  if (output.error == 0 && used > 0) {
    send(output, output.buffer, used);
  }
  if (output.took_lock) {
    tav::release_lock(output.stream->lock);
  }
  if (output.error != 0) {
    errno = output.error;
    return -1;
  }
  if (output.too_long) {
    // Written whole all the same: only the count is beyond an int.
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(output.sent);
}

// A %s argument, with "(null)" for a null pointer.
inline const char *or_null(const char *string) {
  return string != nullptr ? string : "(null)";
}

// One walk of the format for text, %s, %m and %%. Anything else gives
// kNeedsFormatter before a byte is written.
int write_plain(_TAV_FILE *stream, const char *format, va_list args) {
  Output output; // The buffer is left unset: it is only read once written.
  output.stream = stream;
  output.sent = 0;
  output.too_long = false;
  output.streaming = false;
  output.took_lock = false;
  output.error = 0;

  char *out = output.buffer;
  const char *const end = output.buffer + kBufferSize;
  for (const char *p = format; *p != '\0'; ++p) {
    const char *piece = p; // a literal byte, or the first of "%%"
    std::size_t size = 1;
    if (*p != '%' || *++p == '%') {
      if (out != end) {
        *out++ = *p;
        continue;
      }
    } else if (*p == 's' || *p == 'm') {
      // %m: the text for errno as the call began, which nothing before here
      // has changed.
      piece = *p == 's' ? or_null(va_arg(args, const char *))
                        : _TAV_strerror(errno);
      size = std::strlen(piece);
      if (size <= static_cast<std::size_t>(end - out)) {
        std::memcpy(out, piece, size);
        out += size;
        continue;
      }
    } else {
      return kNeedsFormatter;
    }
    if (!spill(output, out, p + 1, piece, size)) {
      return kNeedsFormatter;
    }
    if (output.error != 0) {
      break;
    }
  }

  if (output.streaming) {
    return finish_streaming(output, out);
  }
  const auto size = static_cast<std::size_t>(out - output.buffer);
  if (size == 0) {
    return 0;
  }
  const int error = write_locked(stream, output.buffer, size);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(size);
}

int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  char buffer[kBufferSize + 1]; // and the NUL that vsnprintf adds
  va_list again;
  va_copy(again, args);
  // Output longer than INT_MAX fails here, and nothing is written. errno
  // is still as the call began, which the formatter's %m reports.
  const int number = errno;
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0 && errno == number) {
    // Not every formatter says why; too long is the one failure left.
    errno = EOVERFLOW;
  }
  char *text = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof buffer) {
    // Output of any length is written whole, so a long one is formatted
    // again into memory of its size.
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    text = static_cast<char *>(std::malloc(size));
    if (text != nullptr) {
      errno = number;
      (void)std::vsnprintf(text, size, format, again);
    }
  }
  va_end(again);
  if (length < 0 || text == nullptr) {
    return -1;
  }

  const int error =
      write_locked(stream, text, static_cast<std::size_t>(length));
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
  va_list walked;
  va_copy(walked, args);
  const int result = write_plain(stream, format, walked);
  va_end(walked);
  return result != kNeedsFormatter
             ? result
             : write_formatted_keeping_errno(stream, format, args);
}

// Its own walk, not a call of _TAV_vfprintf: the list is started again for
// the formatter rather than copied, a cost of every call saved.
int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = write_plain(stream, format, args);
  va_end(args);
  if (result == kNeedsFormatter) {
    va_start(args, format);
    result = write_formatted_keeping_errno(stream, format, args);
    va_end(args);
  }
  return result;
}
