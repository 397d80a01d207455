// SPDX-License-Identifier: MIT
#include <tav/stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "descriptor/descriptor.h"
#include "lock/lock.h"
#include "streams/stream.h"
#include "streams/streams.h"

// Under the stream's lock, so that a call writing to the stream ends
// before its descriptor goes, and a call that waits for it finds it closed.
// A stream closed already (by this thread or another, while this call
// waited) is refused, and no descriptor closed: its number may have been
// given to another file since.
int _TAV_fclose(_TAV_FILE *stream) {
  const std::uint32_t generation = tav::generation_of(*stream);
  if ((generation & 1U) == 0) {
    errno = EBADF;
    return EOF;
  }
  const int here = 0; // where this call stands, for the lock
  const bool took = tav::take_lock(stream->lock, &here);
  if (!tav::open_as(*stream, generation)) {
    if (took) {
      tav::release_lock(stream->lock);
    }
    errno = EBADF;
    return EOF;
  }
  const int error = tav::descriptor::close(stream->descriptor);
  // The standard-error stream is the library's own, and stays open on
  // descriptor 2, whatever that is from now on.
  if (stream != &_TAV_stderr_) {
    tav::give_back_stream(stream);
  }
  if (took) {
    tav::release_lock(stream->lock);
  }
  if (error != 0) {
    errno = error;
    return EOF;
  }
  return 0;
}
