// SPDX-License-Identifier: MIT
#include <tav/errno.h>
#include <tav/stdio.h>
#include <tav/string.h>

namespace {
constexpr char kPrefixFormat[] = "%s:";
constexpr char kNoText[] = "";
constexpr char kMessageFormat[] = "%s\n";
// Apart, so that a report without a prefix keeps nothing across its calls
// but the prefix: the text passes through, kept here across the write.
__attribute__((noinline)) const char *write_prefix(const char *prefix,
                                                   const char *text) {
  _TAV_fprintf(&_TAV_stderr_, kPrefixFormat, prefix);
  return text;
}
} // namespace

void _TAV_perror(const char *prefix) {
  const int number = *__errno();
  // Looked up before any write, so that what the prefix write does to errno
  // cannot change the text reported.
  const char *text = _TAV_strerror(number);
  if (prefix != nullptr && prefix[0] != '\0') {
    text = write_prefix(prefix, text);
  }
  _TAV_fprintf(&_TAV_stderr_, kMessageFormat, text != nullptr ? text : kNoText);
}
