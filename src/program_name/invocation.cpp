// SPDX-License-Identifier: MIT
// glibc and musl keep argv[0], and its last part, from the program's start.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include "program_name/program_name.h"

#include <errno.h>

namespace tav {
const char *host_program_name() {
  const char *const name = program_invocation_short_name;
  return name != nullptr ? name : "";
}

const char *host_invocation_name() {
  const char *const name = program_invocation_name;
  return name != nullptr ? name : "";
}
} // namespace tav
