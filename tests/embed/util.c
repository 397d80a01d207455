/* SPDX-License-Identifier: MIT */
#include <tav/stdio.h>

/* Hands the prefix to _TAV_perror, which reports the caller's current errno. */
void report(const char *prefix) { _TAV_perror(prefix); }
