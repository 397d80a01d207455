// SPDX-License-Identifier: MIT
// The result of a C library call that sets errno on failure, made into the
// negated error number, with errno put back to the value saved before it:
// the form in which the library's system-call layers give their results.
#ifndef TAV_SRC_KERNEL_KEEPING_ERRNO_H
#define TAV_SRC_KERNEL_KEEPING_ERRNO_H

#include <cerrno>

namespace tav::kernel {

inline long keeping_errno(long result, int saved) {
  if (result < 0) {
    result = -errno;
  }
  errno = saved;
  return result;
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_KEEPING_ERRNO_H
