// SPDX-License-Identifier: MIT
// The texts the library makes (an unknown number's, and every text where
// the host gives them in a buffer), kept in a ring of the calling thread's
// own until its later texts have filled it.
#ifndef TAV_SRC_MESSAGES_RING_H
#define TAV_SRC_MESSAGES_RING_H

#include "messages/messages.h"

namespace tav::messages {

// A copy of the text, of at most kLongestRingText bytes with its NUL, in
// the thread's ring; the newest text itself where it is the same.
const char *keep_in_ring(const char *text);

// The words, then the number in decimal, made in the scratch room; words
// too long to leave room for the number are cut, so that the text fits
// kLongestRingText. Made with no general formatter, which a signal handler
// may not call.
const char *with_number(const char *words, int number, Scratch &scratch);

// The format with its first "%d" made the number in decimal, in the
// scratch room, cut as with_number cuts; as with_number where it has none.
const char *number_in(const char *format, int number, Scratch &scratch);

} // namespace tav::messages

#endif // TAV_SRC_MESSAGES_RING_H
