// SPDX-License-Identifier: MIT
// The C runtime keeps a descriptor's access and append mode to itself, and
// its descriptors are not inherited by a program another starts unless it
// asks: a descriptor is checked for being open, and its modes are left as
// they were opened.
#include "descriptor/descriptor.h"

#include <cerrno>

#include <io.h>

namespace tav::descriptor {

int check_access(int descriptor, bool /*update*/) {
  const int saved = errno;
  const bool open = ::_get_osfhandle(descriptor) != -1;
  errno = saved;
  return open ? 0 : EBADF;
}

int set_append(int /*descriptor*/) { return 0; }

int set_close_on_exec(int /*descriptor*/) { return 0; }

int close(int descriptor) {
  const int saved = errno;
  const int error = ::_close(descriptor) != 0 ? errno : 0;
  errno = saved;
  return error;
}

} // namespace tav::descriptor
