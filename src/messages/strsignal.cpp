// SPDX-License-Identifier: MIT
// Signal descriptions from strsignal, for C libraries without glibc's table
// (musl): its texts are constant, or its catalog's for the calling thread's
// language, and it makes none in memory of its own.
#include "messages/messages.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <string.h>

namespace tav::messages {

const char *signal_text(int signal, Scratch & /*scratch*/) {
  const int saved = errno;
  const char *text = strsignal(signal);
  // The one text for every number the host does not know, which says no
  // number, is what it gives for a number no host has.
  const int other = signal == INT_MAX ? INT_MAX - 1 : INT_MAX;
  if (text != nullptr && std::strcmp(text, strsignal(other)) == 0) {
    text = nullptr;
  }
  errno = saved;
  return text;
}

} // namespace tav::messages
