// SPDX-License-Identifier: MIT
#include <tav/stdio.h>

#include <cstdarg>
#include <cstddef>

#include "format/buffer.h"
#include "format/by_host.h"
#include "format/numbered.h"
#include "format/walk.h"
#include "likely.h"

namespace {
// The library's own formatting of a call into the buffer, or
// kNeedsFormatter where the host's formatter must make it.
__attribute__((always_inline)) inline int
format_own(char *buffer, std::size_t size, const char *format, va_list *args) {
  tav::format::BufferSink sink(buffer, size);
  return tav::format::walk(sink, sink.begin(), format, args);
}

// A format of numbered arguments, as the library formats it, or
// kNeedsFormatter, with no argument read, where the host's formatter must.
__attribute__((noinline)) int format_numbered(char *buffer, std::size_t size,
                                              const char *format,
                                              va_list *args) {
  tav::format::BufferSink sink(buffer, size);
  return tav::format::walk_numbered(sink, sink.begin(), format, args);
}
} // namespace

int _TAV_vsnprintf(char *buffer, size_t size, const char *format,
                   va_list args) {
  va_list walked;
  va_copy(walked, args);
  int result = format_own(buffer, size, format, &walked);
  va_end(walked);
  if (TAV_LIKELY(result != tav::format::kNeedsFormatter)) {
    return result;
  }
  va_copy(walked, args);
  result = format_numbered(buffer, size, format, &walked);
  va_end(walked);
  return result != tav::format::kNeedsFormatter
             ? result
             : tav::format::format_by_host(buffer, size, format, args);
}

// Its own walk, as _TAV_fprintf has: the list is started again for the
// formatter rather than copied.
int _TAV_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = format_own(buffer, size, format, &args);
  va_end(args);
  if (TAV_UNLIKELY(result == tav::format::kNeedsFormatter)) {
    va_start(args, format);
    result = format_numbered(buffer, size, format, &args);
    va_end(args);
  }
  if (TAV_UNLIKELY(result == tav::format::kNeedsFormatter)) {
    va_start(args, format);
    result = tav::format::format_by_host(buffer, size, format, args);
    va_end(args);
  }
  return result;
}
