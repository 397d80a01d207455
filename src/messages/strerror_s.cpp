// SPDX-License-Identifier: MIT
// Message texts from strerror_s, on Windows. Its C runtimes speak one
// language whatever the locale, and give "Unknown error" for every number
// they do not know.
#include <cstring>

#include "messages/messages.h"
#include "messages/numbered_unknowns.h"

namespace tav::messages {

const char *made_text(int number, Scratch &scratch) {
  return numbered_text(number, scratch, [](int any, Scratch &room) {
    return strerror_s(room, sizeof room, any) == 0 && room[0] != '\0' ? &room[0]
                                                                      : nullptr;
  });
}

// The host has one text for every unknown number, and so no words of its
// own for them.
const char *unknown_words() { return kUnknownWords; }

} // namespace tav::messages
