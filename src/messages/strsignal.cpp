// SPDX-License-Identifier: MIT
// Signal descriptions from strsignal, for C libraries without glibc's table
// (musl): its texts are constant, or its catalog's for the calling thread's
// language. A C library may instead make a text in a buffer that its next
// call writes over or frees (glibc does, for a number it has no text for):
// the text asked for is the last one asked of it, and lasts as long as the
// host keeps it.
#include "messages/messages.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <string.h>

namespace tav::messages {

const char *signal_text(int signal, Scratch &scratch) {
  const int saved = errno;
  // The one text for every number the host does not know, which says no
  // number, is what it gives for a number no host has: copied, since the
  // next call may take its room.
  const int other = signal == INT_MAX ? INT_MAX - 1 : INT_MAX;
  const char *other_text = strsignal(other);
  const std::size_t length =
      other_text != nullptr ? ::strnlen(other_text, kScratchSize - 1) : 0;
  std::memcpy(scratch, other_text != nullptr ? other_text : "", length);
  scratch[length] = '\0';
  const char *text = strsignal(signal);
  if (text != nullptr && std::strcmp(text, scratch) == 0) {
    text = nullptr;
  }
  errno = saved;
  return text;
}

} // namespace tav::messages
