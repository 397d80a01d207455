// SPDX-License-Identifier: MIT
#include <tav/errno.h>

#include <cerrno>

int *__errno(void) { return &errno; }
