// SPDX-License-Identifier: MIT
// Where message texts come from: the host's own texts, in the language of
// the calling thread's LC_MESSAGES locale and in its codeset. One file for
// each kind of host implements this; the build chooses it.
#ifndef TAV_SRC_MESSAGES_MESSAGES_H
#define TAV_SRC_MESSAGES_MESSAGES_H

#include <cstddef>

namespace tav::messages {

// Room for a text that a lookup has to make rather than point to.
constexpr std::size_t kScratchSize = 256;
using Scratch = char[kScratchSize];

// The longest text, with its NUL, that the library keeps in the thread's
// ring of made texts: where the host gives every text in a buffer, any
// text that fits the scratch room; elsewhere only unknown numbers' texts,
// whose words are cut to fit (no catalog's come near it).
#if defined(TAV_MESSAGES_IN_BUFFERS)
constexpr std::size_t kLongestRingText = kScratchSize;
#else
constexpr std::size_t kLongestRingText = 87;
#endif

// The words that an unknown number's text puts before the number, as the
// untranslated texts have them.
constexpr char kUnknownWords[] = "Unknown error ";

// The host's text for a number in the calling thread's language, where it
// has one in storage of its own that lasts; null where it has none, or none
// without making it. Leaves errno as it was.
const char *lasting_text(int number);

// A text for the number that the host makes in `scratch`, or one of its
// own storage; null where it has none. Asked where lasting_text gave none.
// Leaves errno as it was.
const char *made_text(int number, Scratch &scratch);

// The words that lead an unknown number's text in the calling thread's
// language: kUnknownWords where its messages are untranslated. Leaves errno
// as it was.
const char *unknown_words();

} // namespace tav::messages

#endif // TAV_SRC_MESSAGES_MESSAGES_H
