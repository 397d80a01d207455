// SPDX-License-Identifier: MIT
#include "descriptor/descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tav::descriptor {

namespace {
// The error of a call that failed, with errno put back as it was.
int error_of(int result, int saved) {
  const int error = result < 0 ? errno : 0;
  errno = saved;
  return error;
}
} // namespace

int check_access(int descriptor, bool update) {
  const int saved = errno;
  const int flags = ::fcntl(descriptor, F_GETFL);
  const int error = error_of(flags, saved);
  if (error != 0) {
    return error;
  }
  const int access = flags & O_ACCMODE;
  if (access == O_RDWR || (access == O_WRONLY && !update)) {
    return 0;
  }
  return EINVAL;
}

int set_append(int descriptor) {
  const int saved = errno;
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) {
    return error_of(flags, saved);
  }
  return error_of(::fcntl(descriptor, F_SETFL, flags | O_APPEND), saved);
}

int set_close_on_exec(int descriptor) {
  const int saved = errno;
  const int flags = ::fcntl(descriptor, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0) {
    return error_of(flags, saved);
  }
  return error_of(::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC), saved);
}

int close(int descriptor) {
  const int saved = errno;
  return error_of(::close(descriptor), saved);
}

} // namespace tav::descriptor
