#include <tav/stdio.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include "stream.h"

namespace {
// Output up to this size leaves in a single write call.
constexpr std::size_t kBufferSize = 4096;

// Writes every byte, through partial writes and interrupted calls.
bool write_all(int descriptor, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      // No progress and no reason given: give up rather than spin.
      errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Output gathered for one call. The stream is locked at the first write and
// stays locked until the call's output is all out.
struct Sink {
  _TAV_FILE *stream;
  std::size_t used;
  std::size_t total;
  bool locked;
  bool failed;
  char buffer[kBufferSize];
};

void send(Sink &sink, const char *data, std::size_t size) {
  if (!sink.locked) {
    pthread_mutex_lock(&sink.stream->lock);
    sink.locked = true;
  }
  if (!sink.failed && !write_all(sink.stream->descriptor, data, size)) {
    sink.failed = true;
  }
}

void append(Sink &sink, const char *data, std::size_t size) {
  sink.total += size;
  if (size > kBufferSize - sink.used) {
    if (sink.used > 0) {
      send(sink, sink.buffer, sink.used);
      sink.used = 0;
    }
    if (size >= kBufferSize) {
      // Copying a piece this large through the buffer would only cost more
      // write calls.
      send(sink, data, size);
      return;
    }
  }
  std::memcpy(sink.buffer + sink.used, data, size);
  sink.used += size;
}

// Whether the format holds no conversion other than %s and %%, which need
// no formatter.
bool is_plain(const char *format) {
  for (const char *p = std::strchr(format, '%'); p != nullptr;
       p = std::strchr(p + 2, '%')) {
    if (p[1] != 's' && p[1] != '%') {
      return false;
    }
  }
  return true;
}

int write_plain(_TAV_FILE *stream, const char *format, va_list args) {
  Sink sink; // The buffer is left unset: it is only read once written.
  sink.stream = stream;
  sink.used = 0;
  sink.total = 0;
  sink.locked = false;
  sink.failed = false;

  const char *literal = format;
  for (const char *p = std::strchr(format, '%'); p != nullptr;
       p = std::strchr(literal, '%')) {
    append(sink, literal, static_cast<std::size_t>(p - literal));
    if (p[1] == 's') {
      const char *text = va_arg(args, const char *);
      if (text == nullptr) {
        text = "(null)";
      }
      append(sink, text, std::strlen(text));
    } else {
      append(sink, "%", 1);
    }
    literal = p + 2;
  }
  append(sink, literal, std::strlen(literal));

  if (sink.used > 0) {
    send(sink, sink.buffer, sink.used);
  }
  if (sink.locked) {
    pthread_mutex_unlock(&stream->lock);
  }
  if (sink.failed) {
    return -1;
  }
  if (sink.total > INT_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(sink.total);
}

int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  char buffer[kBufferSize];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  char *text = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof buffer) {
    // Output of any length is written whole, so a long one is formatted
    // again into memory of its size.
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    text = static_cast<char *>(std::malloc(size));
    if (text != nullptr) {
      (void)std::vsnprintf(text, size, format, again);
    }
  }
  va_end(again);
  if (length < 0 || text == nullptr) {
    return -1;
  }

  pthread_mutex_lock(&stream->lock);
  const bool written =
      write_all(stream->descriptor, text, static_cast<std::size_t>(length));
  pthread_mutex_unlock(&stream->lock);
  if (text != buffer) {
    std::free(text);
  }
  return written ? length : -1;
}
} // namespace

int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  // A call that succeeds leaves errno as it found it, even where a write
  // was interrupted and retried on the way.
  const int saved_errno = errno;
  va_list args;
  va_start(args, format);
  const int result = is_plain(format) ? write_plain(stream, format, args)
                                      : write_formatted(stream, format, args);
  va_end(args);
  if (result >= 0) {
    errno = saved_errno;
  }
  return result;
}
