// SPDX-License-Identifier: MIT
// Writes and waits through the C library's write(2) and poll(2), with errno
// put back as it was, and the processor and the clock through
// sched_yield(2) and clock_gettime(2): the portable path's, and those of the
// Linux path's test build, where a test program stands in for them. Both are
// cancellation points; the portable lock holds cancellation off while a
// call writes.
#ifndef TAV_SRC_KERNEL_POSIX_H
#define TAV_SRC_KERNEL_POSIX_H

#include <cerrno>
#include <cstddef>

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "kernel/keeping_errno.h"

namespace tav::kernel {

inline long write(int descriptor, const char *data, std::size_t size) {
  const int saved = errno;
  return keeping_errno(::write(descriptor, data, size), saved);
}

// Blocks until the descriptor can take more output (or has failed, which
// the next write then reports).
inline long wait_writable(int descriptor) {
  const int saved = errno;
  pollfd entry = {descriptor, POLLOUT, 0};
  return keeping_errno(::poll(&entry, 1, -1), saved);
}

// Gives the processor to another thread that is ready to run, if any.
inline void yield() { (void)::sched_yield(); }

// Nanoseconds on the monotonic clock.
inline long long monotonic_nanoseconds() {
  timespec now = {};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_POSIX_H
