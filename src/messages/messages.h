// SPDX-License-Identifier: MIT
// Where message texts come from: the host's own texts, in the language of
// the calling thread's LC_MESSAGES locale and in its codeset. One file for
// each kind of host implements this; the build chooses it. Where texts
// last (glibc), the quick part of their lookup is inlined from a header.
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

// The words that lead the text of a signal number the host gives no text
// of its own for.
constexpr char kUnknownSignalWords[] = "Unknown signal ";

// A text for the number that the host makes in `scratch`, or one of its
// own storage; null where it has none. Asked where lasting_text gave none.
// Leaves errno as it was.
const char *made_text(int number, Scratch &scratch);

// The words that lead an unknown number's text in the calling thread's
// language: kUnknownWords where its messages are untranslated. Leaves errno
// as it was.
const char *unknown_words();

// The host's description of a signal in the calling thread's language, in
// storage of its own that lasts or made in `scratch`; null where the host
// has no text for the number, or one text for every number it does not
// know. Leaves errno as it was. One file for each kind of host implements
// this, apart from the error texts' (the build chooses it): a host may give
// the one kind of text from its own table and the other from the library's.
const char *signal_text(int signal, Scratch &scratch);

// The host's text for a number in the calling thread's language, where it
// has one in storage of its own that lasts; null where it has none, or none
// without making it. Leaves errno as it was. Inlined into the lookup: a host
// that makes every text in a buffer has none that lasts.
#if defined(TAV_MESSAGES_IN_BUFFERS)
inline const char *lasting_text(int /*number*/) { return nullptr; }
#endif

} // namespace tav::messages

#if !defined(TAV_MESSAGES_IN_BUFFERS)
#include "messages/glibc.h"
#endif

#endif // TAV_SRC_MESSAGES_MESSAGES_H
