// SPDX-License-Identifier: MIT
// Taking a stream for a descriptor, and giving it back (streams.cpp).
#ifndef TAV_SRC_STREAMS_STREAMS_H
#define TAV_SRC_STREAMS_STREAMS_H

#include <tav/stdio.h>

namespace tav {

// A stream on the descriptor, with its lock free; null where no memory
// could be had.
_TAV_FILE *take_stream(int descriptor);

// The stream, no longer open, for a later take_stream: its descriptor -1,
// under its lock.
void give_back_stream(_TAV_FILE *stream);

} // namespace tav

#endif // TAV_SRC_STREAMS_STREAMS_H
