// SPDX-License-Identifier: MIT
#include <tav/signal.h>

#include "messages/messages.h"
#include "messages/ring.h"

// A text the host has in storage of its own is given as it stands; one
// made for the call, or one for a number the host has no text for, is
// kept in the thread's ring, as an unknown error number's is.
const char *_TAV_strsignal(int signal) {
  tav::messages::Scratch scratch;
  const char *text = tav::messages::signal_text(signal, scratch);
  if (text == nullptr) {
    text = tav::messages::with_number(tav::messages::kUnknownSignalWords,
                                      signal, scratch);
  } else if (text != scratch) {
    return text;
  }
  return tav::messages::keep_in_ring(text);
}
