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

namespace {
// Adds a flag to those that `get` reads and `set` writes, where it is not
// there already.
int add_flag(int descriptor, int get, int set, int flag) {
  const int saved = errno;
  const int flags = ::fcntl(descriptor, get);
  if (flags < 0 || (flags & flag) != 0) {
    return error_of(flags, saved);
  }
  return error_of(::fcntl(descriptor, set, flags | flag), saved);
}
} // namespace

int set_append(int descriptor) {
  return add_flag(descriptor, F_GETFL, F_SETFL, O_APPEND);
}

int set_close_on_exec(int descriptor) {
  return add_flag(descriptor, F_GETFD, F_SETFD, FD_CLOEXEC);
}

int close(int descriptor) {
  const int saved = errno;
  return error_of(::close(descriptor), saved);
}

} // namespace tav::descriptor
