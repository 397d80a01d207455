/* SPDX-License-Identifier: MIT */
/* Message texts for error numbers. */
#ifndef TAV_STRING_H
#define TAV_STRING_H

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message text for an error number: the host's usual text for the numbers it
   knows, and "Unknown error N" for any other. Safe to call from several
   threads at once; the text stays valid at least until the calling thread's
   next call. Never null. */
TAV_API const char *_TAV_strerror(int number);

#ifdef __cplusplus
}
#endif

#endif /* TAV_STRING_H */
