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
// no formatter. Formats are short: a plain loop beats a library scan here.
bool is_plain(const char *format) {
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      ++p;
      if (*p != 's' && *p != '%') {
        return false;
      }
    }
  }
  return true;
}

// Plain output too long for one buffer, sent in pieces without the heap.
int write_plain(_TAV_FILE *stream, const char *format, va_list args) {
  Sink sink; // The buffer is left unset: it is only read once written.
  sink.stream = stream;
  sink.used = 0;
  sink.total = 0;
  sink.locked = false;
  sink.failed = false;

  const char *literal = format;
  const char *p = format;
  for (; *p != '\0'; ++p) {
    if (*p != '%') {
      continue;
    }
    append(sink, literal, static_cast<std::size_t>(p - literal));
    ++p;
    if (*p == 's') {
      const char *text = va_arg(args, const char *);
      if (text == nullptr) {
        text = "(null)";
      }
      append(sink, text, std::strlen(text));
    } else {
      append(sink, "%", 1);
    }
    literal = p + 1;
  }
  append(sink, literal, static_cast<std::size_t>(p - literal));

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

// What write_short gives back for output that it leaves to the general
// paths: a format that needs the formatter, or output too long for one
// buffer.
constexpr int kNotShort = -2;

// The common case, kept tight: a plain format whose output fits in one
// buffer, written with one call. It writes nothing unless it can do it all.
// Inlined: after a system call the processor predicts returns poorly, so
// each call level between the write and the caller costs real time.
inline __attribute__((always_inline)) int
write_short(_TAV_FILE *stream, const char *format, va_list args) {
  char buffer[kBufferSize];
  char *out = buffer;
  const char *const end = buffer + kBufferSize;
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      ++p;
      if (*p == 's') {
        const char *text = va_arg(args, const char *);
        if (text == nullptr) {
          text = "(null)";
        }
        const std::size_t size = std::strlen(text);
        if (size > static_cast<std::size_t>(end - out)) {
          return kNotShort;
        }
        std::memcpy(out, text, size);
        out += size;
        continue;
      }
      if (*p != '%') {
        return kNotShort;
      }
    }
    if (out == end) {
      return kNotShort;
    }
    *out++ = *p;
  }

  const std::size_t size = static_cast<std::size_t>(out - buffer);
  if (size == 0) {
    return 0;
  }
  pthread_mutex_lock(&stream->lock);
  const bool written = write_all(stream->descriptor, buffer, size);
  pthread_mutex_unlock(&stream->lock);
  return written ? static_cast<int>(size) : -1;
}

int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  char buffer[kBufferSize + 1]; // and the NUL that vsnprintf adds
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
  int *const error = &errno;
  const int saved_errno = *error;
  va_list args;
  va_start(args, format);
  int result = write_short(stream, format, args);
  va_end(args);
  if (result == kNotShort) {
    va_start(args, format);
    result = is_plain(format) ? write_plain(stream, format, args)
                              : write_formatted(stream, format, args);
    va_end(args);
  }
  if (result >= 0) {
    *error = saved_errno;
  }
  return result;
}
