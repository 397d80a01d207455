// SPDX-License-Identifier: MIT
#include <tav/stdio.h>

#include <cerrno>

#include "descriptor/descriptor.h"
#include "streams/streams.h"

namespace {
// What a mode asks of the stream and its descriptor.
struct Mode {
  bool update;        // "+": the descriptor must be open for reading too
  bool append;        // "a"
  bool close_on_exec; // "e"
};

// A writing mode: "w", "a" or "r+", "w+", "a+", then "b" (which changes
// nothing), "e", and any other byte, which is passed over as a host's
// fopen passes it over. "r" alone reads, which a stream cannot.
bool parse_mode(const char *text, Mode &mode) {
  const char first = text[0];
  if (first != 'r' && first != 'w' && first != 'a') {
    return false;
  }
  mode = {false, first == 'a', false};
  for (const char *p = text + 1; *p != '\0'; ++p) {
    if (*p == '+') {
      mode.update = true;
    } else if (*p == 'e') {
      mode.close_on_exec = true;
    }
  }
  return first != 'r' || mode.update;
}
} // namespace

_TAV_FILE *_TAV_fdopen(int descriptor, const char *mode) {
  Mode asked{};
  if (!parse_mode(mode, asked)) {
    errno = EINVAL;
    return nullptr;
  }
  int error = tav::descriptor::check_access(descriptor, asked.update);
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  _TAV_FILE *const stream = tav::take_stream(descriptor);
  if (stream == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  if (asked.append) {
    error = tav::descriptor::set_append(descriptor);
  }
  if (error == 0 && asked.close_on_exec) {
    error = tav::descriptor::set_close_on_exec(descriptor);
  }
  if (error != 0) {
    tav::give_back_stream(stream);
    errno = error;
    return nullptr;
  }
  return stream;
}
