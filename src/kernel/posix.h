// SPDX-License-Identifier: MIT
// Writes and waits through the C library's write(2) and poll(2), with errno
// put back as it was, the processor through sched_yield(2), and the clock
// (clock_posix.h, which the Linux path shares): the portable path's, and those
// of the Linux path's test build, where a test program stands in for them. Both
// are cancellation points; the portable lock holds cancellation off while a
// call writes.
// On the portable path, also the files of /proc and the alternate stack's
// state, through the C library's calls.
#ifndef TAV_SRC_KERNEL_POSIX_H
#define TAV_SRC_KERNEL_POSIX_H

#include <cerrno>
#include <cstddef>

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>
#if !defined(__wasi__) // one thread, no signals and no /proc
#include <fcntl.h>
#include <signal.h>
#endif

#include "kernel/clock_posix.h"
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

#if defined(TAV_PORTABLE) // the Linux path's own are no cancellation points
// Gives the processor away for about `nanoseconds` (under a second), or
// until a signal: a cancellation point, as the portable lock's waits are.
inline void nap(long nanoseconds) {
  const int saved = errno;
  const timespec time = {0, nanoseconds};
  (void)::nanosleep(&time, nullptr);
  errno = saved;
}
#endif

#if defined(TAV_PORTABLE) && !defined(__wasi__)
// The files of /proc, a piece at a time: cancellation points, which the
// caller holds off.
inline long open_file(const char *path) {
  const int saved = errno;
  return keeping_errno(::open(path, O_RDONLY | O_CLOEXEC), saved);
}
inline long read_some(long file, char *text, std::size_t size) {
  const int saved = errno;
  return keeping_errno(::read(static_cast<int>(file), text, size), saved);
}
inline void close_file(long file) {
  const int saved = errno;
  (void)::close(static_cast<int>(file));
  errno = saved;
}

// Whether the calling thread runs on its alternate signal stack.
inline bool on_alternate_stack() {
  const int saved = errno;
  stack_t stack = {};
  const bool on =
      ::sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_ONSTACK) != 0;
  errno = saved;
  return on;
}
#endif

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_POSIX_H
