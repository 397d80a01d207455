// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include "likely.h"
#include "messages/messages.h"
#include "messages/ring.h"

namespace {
// A text the host makes, or one for a number it does not know, kept in
// the ring. Apart from the lookup of a lasting text, which then costs no
// more than the host's lookup and a test.
__attribute__((noinline)) const char *ring_text(int number) {
  tav::messages::Scratch scratch;
  const char *text = tav::messages::made_text(number, scratch);
  if (text == nullptr) {
    text = tav::messages::with_number(tav::messages::unknown_words(), number,
                                      scratch);
  } else if (text != scratch) {
    return text;
  }
  return tav::messages::keep_in_ring(text);
}
} // namespace

const char *_TAV_strerror(int number) {
  const char *text = tav::messages::lasting_text(number);
  return TAV_LIKELY(text != nullptr) ? text : ring_text(number);
}
