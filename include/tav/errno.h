/* SPDX-License-Identifier: MIT */
/* The error number of the calling thread. */
#ifndef TAV_ERRNO_H
#define TAV_ERRNO_H

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Address of the calling thread's error number: the same int that the host's
   system calls set on failure, so it may be read or written through. */
TAV_API int *__errno(void);

#ifdef __cplusplus
}
#endif

#endif /* TAV_ERRNO_H */
