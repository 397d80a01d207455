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
#include <ctime>

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/clock_posix.h"
#include "kernel/keeping_errno.h"

// A test build makes its writes and waits through the C library's
// functions, where a test program can stand in for them.
#if defined(TAV_KERNEL_THROUGH_LIBC)
#include "kernel/posix.h"
#endif

namespace tav::kernel {

#if defined(__x86_64__) && !defined(TAV_KERNEL_THROUGH_LIBC)
// The system call instruction itself: no call level, no errno.
inline long call(long number, long first, long second, long third) {
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "0"(number), "D"(first), "S"(second), "d"(third)
                   : "rcx", "r11", "memory");
  return result;
}

inline long call(long number, long first, long second, long third,
                 long fourth) {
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

// A 32-bit kernel may be built without the calls that take a 32-bit time,
// and a kernel before 5.1 has no forms that take a 64-bit one. No time is
// given here, so either form takes the same arguments: the first is tried,
// and the second where the kernel lacks it.
#if defined(SYS_futex_time64)
constexpr long kFutexTime64 = SYS_futex_time64;
#else
constexpr long kFutexTime64 = -1;
#endif
#if defined(SYS_ppoll_time64)
constexpr long kPpollTime64 = SYS_ppoll_time64;
#else
constexpr long kPpollTime64 = -1;
#endif
#if defined(SYS_clock_nanosleep_time64)
constexpr long kClockNanosleepTime64 = SYS_clock_nanosleep_time64;
#else
constexpr long kClockNanosleepTime64 = -1;
#endif

inline long call_timed(long number, long time64_number, long first, long second,
                       long third, long fourth) {
  long result = call(number, first, second, third, fourth);
  if (result == -ENOSYS && time64_number >= 0) {
    result = call(time64_number, first, second, third, fourth);
  }
  return result;
}

#if !defined(TAV_KERNEL_THROUGH_LIBC)
inline long write(int descriptor, const char *data, std::size_t size) {
  return call(SYS_write, descriptor, address(data), static_cast<long>(size));
}

// Blocks until the descriptor can take more output (or has failed, which
// the next write then reports).
inline long wait_writable(int descriptor) {
  pollfd entry = {descriptor, POLLOUT, 0};
  return call_timed(SYS_ppoll, kPpollTime64, address(&entry), 1, 0, 0);
}

// Gives the processor to another thread that is ready to run, if any.
inline void yield() { (void)call(SYS_sched_yield, 0, 0, 0); }

#endif

// Sleeps while the word holds `expected`, for at most `nanoseconds`. The
// call's own time is two longs, 32 bits each on a 32-bit kernel; its
// 64-bit-time form takes two 64-bit numbers.
inline long futex_wait(const void *word, std::uint32_t expected,
                       long nanoseconds) {
  const struct {
    long seconds, nanoseconds;
  } time = {nanoseconds / 1000000000L, nanoseconds % 1000000000L};
  long result = call(SYS_futex, address(word), FUTEX_WAIT_PRIVATE,
                     static_cast<long>(expected), address(&time));
  if (result == -ENOSYS && kFutexTime64 >= 0) {
    const struct {
      long long seconds, nanoseconds;
    } time64 = {time.seconds, time.nanoseconds};
    result = call(kFutexTime64, address(word), FUTEX_WAIT_PRIVATE,
                  static_cast<long>(expected), address(&time64));
  }
  return result;
}

// Gives the processor away for about `nanoseconds` (under a second), or
// until a signal. No cancellation point, in the test build too.
inline void nap(long nanoseconds) {
  const struct { long seconds, nanoseconds; } time = {0, nanoseconds};
  long result =
      call(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, address(&time), 0);
  if (result == -ENOSYS && kClockNanosleepTime64 >= 0) {
    const struct { long long seconds, nanoseconds; } time64 = {0, nanoseconds};
    result =
        call(kClockNanosleepTime64, CLOCK_MONOTONIC, 0, address(&time64), 0);
  }
  (void)result;
}

// The files of /proc, a piece at a time; a signal handler may read them.
inline long open_file(const char *path) {
  return call(SYS_openat, AT_FDCWD, address(path), O_RDONLY | O_CLOEXEC);
}
inline long read_some(long file, char *text, std::size_t size) {
  return call(SYS_read, file, address(text), static_cast<long>(size));
}
inline void close_file(long file) { (void)call(SYS_close, file, 0, 0); }

// Whether the calling thread runs on its alternate signal stack.
inline bool on_alternate_stack() {
  stack_t stack = {};
  return call(SYS_sigaltstack, 0, address(&stack), 0) == 0 &&
         (stack.ss_flags & SS_ONSTACK) != 0;
}

inline long futex_wake(const void *word, int count) {
  return call_timed(SYS_futex, kFutexTime64, address(word), FUTEX_WAKE_PRIVATE,
                    count, 0);
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_LINUX_H
