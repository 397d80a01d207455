// SPDX-License-Identifier: MIT
#include <tav/stdio.h>

#include <cerrno>
#include <cstdio>

#include "descriptor/descriptor.h"
#include "lock/lock.h"
#include "stream.h"
#include "streams.h"

// Under the stream's lock, so that a call writing to the stream ends
// before its descriptor goes.
int _TAV_fclose(_TAV_FILE *stream) {
  const int here = 0; // where this call stands, for the lock
  const bool took = tav::take_lock(stream->lock, &here);
  const int error = tav::descriptor::close(stream->descriptor);
  if (took) {
    tav::release_lock(stream->lock);
  }
  if (stream != &_TAV_stderr_) {
    tav::give_back_stream(stream);
  }
  if (error != 0) {
    errno = error;
    return EOF;
  }
  return 0;
}
