/* SPDX-License-Identifier: MIT */
/* Message texts and names for error numbers. */
#ifndef TAV_STRING_H
#define TAV_STRING_H

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message text for an error number, in the language of the calling
   thread's LC_MESSAGES locale and in its codeset: the untranslated texts in
   the C, POSIX and C.<codeset> locales, the host's translations elsewhere;
   "Unknown error N" (or its translation) for a number the host does not
   know. Safe to call from several threads at once, and from a signal
   handler in the untranslated locales. A known number's text is constant;
   an unknown one's lasts until the thread's later made texts (signal
   descriptions' too) have filled its storage: through its next eight at
   least, untranslated, as _TAV_strerror(3) says. Never null. */
TAV_API const char *_TAV_strerror(int number);

/* The name of an error number, as the host's <errno.h> defines it:
   "ENOENT". Where two names share a number, the one the manual page gives
   (EAGAIN, EDEADLK, EOPNOTSUPP). Null for a number the header has no name
   for. Constant; async-signal-safe. */
TAV_API const char *_TAV_strerrorname(int number);

#ifdef __cplusplus
}
#endif

#endif /* TAV_STRING_H */
