// SPDX-License-Identifier: MIT
// Texts from a host lookup that fills a buffer (strerror_r, strerror_s),
// with an unknown number's text kept from losing its number.
//
// Some C libraries (musl and Windows' C runtimes among them) give one text
// for every number they do not know, with no number in it: the number, the
// one thing the report still has to tell, would be lost. Such a text is the
// same as the text for another number no C library knows; a text with the
// number in it, or a number's own text, is not.
#ifndef TAV_SRC_MESSAGES_NUMBERED_UNKNOWNS_H
#define TAV_SRC_MESSAGES_NUMBERED_UNKNOWNS_H

#include <cerrno>
#include <climits>
#include <cstring>

#include "messages/messages.h"

namespace tav::messages {

// `lookup(number, scratch)` gives the host's text for the number, in the
// scratch room or in storage of its own, or null. Gives that text, or null
// where it is the host's one text for every unknown number. Leaves errno as
// it was.
template <typename Lookup>
const char *numbered_text(int number, Scratch &scratch, Lookup lookup) {
  const int saved = errno;
  scratch[0] = '\0';
  const char *text = lookup(number, scratch);
  // 0 is a number every C library knows, whatever its text says.
  if (text != nullptr && number != 0) {
    const int other = number == INT_MAX ? INT_MAX - 1 : INT_MAX;
    Scratch other_scratch;
    other_scratch[0] = '\0';
    const char *other_text = lookup(other, other_scratch);
    if (other_text != nullptr && std::strcmp(other_text, text) == 0) {
      text = nullptr;
    }
  }
  errno = saved;
  return text;
}

} // namespace tav::messages

#endif // TAV_SRC_MESSAGES_NUMBERED_UNKNOWNS_H
