/* SPDX-License-Identifier: MIT */
/* Compiled with -dM -E: every macro the host's <errno.h> and <signal.h>
   define, from which host_macros.cmake makes the tests' lists. */
#if !defined(_WIN32)
#define _GNU_SOURCE 1
#endif
#if defined(__wasi__)
#define _WASI_EMULATED_SIGNAL 1
#endif
#include <errno.h>
#include <signal.h>
