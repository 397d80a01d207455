// SPDX-License-Identifier: MIT
// The monotonic clock on a POSIX host, read through the C library, which
// reads it without a system call where the kernel lets it: the same on the
// Linux path and the portable one.
#ifndef TAV_SRC_KERNEL_CLOCK_POSIX_H
#define TAV_SRC_KERNEL_CLOCK_POSIX_H

#include <time.h>

namespace tav::kernel {

// Nanoseconds on the monotonic clock.
inline long long monotonic_nanoseconds() {
  timespec now = {};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_CLOCK_POSIX_H
