// The layout of a stream, private to the library.
#ifndef TAV_SRC_STREAM_H
#define TAV_SRC_STREAM_H

#include <pthread.h>

struct _TAV_FILE {
  int descriptor;
  // Held for the whole of one call's output, so that output that takes
  // several write calls is never split by another thread's.
  pthread_mutex_t lock;
};

#endif // TAV_SRC_STREAM_H
