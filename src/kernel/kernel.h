// SPDX-License-Identifier: MIT
// The calls through which the library writes and waits, yields the
// processor and reads the clock: Linux's system calls made directly, or, on
// the portable path (TAV_PORTABLE), the C library's functions, or on
// Windows the C runtime's and the system's. Each call that can fail gives
// back its result, or the negated error number on failure, and leaves errno
// as it was.
#ifndef TAV_SRC_KERNEL_KERNEL_H
#define TAV_SRC_KERNEL_KERNEL_H

#if defined(_WIN32)
#include "kernel/windows.h"
#elif defined(TAV_PORTABLE)
#include "kernel/posix.h"
#else
#include "kernel/linux.h"
#endif

#endif // TAV_SRC_KERNEL_KERNEL_H
