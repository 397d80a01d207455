// SPDX-License-Identifier: MIT
// The few system calls that the library makes, called so that none is a
// cancellation point and none touches errno: each gives back its result, or
// the negated error number on failure. A thread is then never cancelled
// while it holds a stream, and a signal handler's errno cannot leak into an
// interrupted call.
#ifndef TAV_SRC_KERNEL_LINUX_H
#define TAV_SRC_KERNEL_LINUX_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "keeping_errno.h"

// A test build makes its writes and waits through the C library's
// functions, where a test program can stand in for them.
#if defined(TAV_KERNEL_THROUGH_LIBC)
#include "kernel_posix.h"
#endif

namespace tav::kernel {

#if defined(__x86_64__) && !defined(TAV_KERNEL_THROUGH_LIBC)
// The system call instruction itself: no call level, no errno.
inline long call(long number, long first, long second, long third,
                 long fourth = 0) {
  long result;
  register long r10 __asm__("r10") = fourth;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "0"(number), "D"(first), "S"(second), "d"(third), "r"(r10)
                   : "rcx", "r11", "memory");
  return result;
}
#endif

#if !defined(__x86_64__) || defined(TAV_KERNEL_THROUGH_LIBC)
// Elsewhere through the C library's syscall(3), which is no cancellation
// point either.
inline long call(long number, long first, long second, long third,
                 long fourth = 0) {
  const int saved = errno;
  return keeping_errno(::syscall(number, first, second, third, fourth), saved);
}
#endif

inline long address(const void *pointer) {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

#if !defined(TAV_KERNEL_THROUGH_LIBC)
inline long write(int descriptor, const char *data, std::size_t size) {
  return call(SYS_write, descriptor, address(data), static_cast<long>(size));
}

// Blocks until the descriptor can take more output (or has failed, which
// the next write then reports).
inline long wait_writable(int descriptor) {
  pollfd entry = {descriptor, POLLOUT, 0};
  return call(SYS_ppoll, address(&entry), 1, 0, 0);
}
#endif

inline long futex_wait(const void *word, std::uint32_t expected) {
  return call(SYS_futex, address(word), FUTEX_WAIT_PRIVATE,
              static_cast<long>(expected), 0);
}

inline long futex_wake_one(const void *word) {
  return call(SYS_futex, address(word), FUTEX_WAKE_PRIVATE, 1);
}

inline std::uint32_t thread_id() {
  return static_cast<std::uint32_t>(call(SYS_gettid, 0, 0, 0));
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_LINUX_H
