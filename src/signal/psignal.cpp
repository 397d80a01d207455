// SPDX-License-Identifier: MIT
#include <tav/signal.h>
#include <tav/stdio.h>

// POSIX's line, "prefix: description\n", in one call of the writer, so in
// one write where it fits; unlike the prefix report, whose two calls and
// colon without a blank are its own.
void _TAV_psignal(int signal, const char *prefix) {
  const char *text = _TAV_strsignal(signal);
  if (prefix != nullptr && prefix[0] != '\0') {
    _TAV_fprintf(&_TAV_stderr_, "%s: %s\n", prefix, text);
  } else {
    _TAV_fprintf(&_TAV_stderr_, "%s\n", text);
  }
}
