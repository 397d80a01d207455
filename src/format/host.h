// SPDX-License-Identifier: MIT
// How the host's own formatter writes what the C standard leaves to it,
// so that the library's formatting of integers, characters, strings and
// pointers is byte for byte the host's: glibc's and musl's ways, and on
// any other host (Windows among them) none, since there the host formats
// every conversion but %s, %m and %% itself.
#ifndef TAV_SRC_FORMAT_HOST_H
#define TAV_SRC_FORMAT_HOST_H

#if defined(__GLIBC__)
#include "format/glibc.h"
#elif defined(__linux__) && !defined(__BIONIC__)
#include "format/musl.h"
#else
#include "format/host_formatter.h"
#endif

#endif // TAV_SRC_FORMAT_HOST_H
