// SPDX-License-Identifier: MIT
// The calls through which the library writes and waits: Linux's system
// calls made directly, or, on the portable path (TAV_PORTABLE), the C
// library's functions. Each gives back its result, or the negated error
// number on failure, and leaves errno as it was.
#ifndef TAV_SRC_KERNEL_H
#define TAV_SRC_KERNEL_H

#if defined(TAV_PORTABLE)
#include "kernel_posix.h"
#else
#include "kernel_linux.h"
#endif

#endif // TAV_SRC_KERNEL_H
