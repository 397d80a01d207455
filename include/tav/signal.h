/* SPDX-License-Identifier: MIT */
/* What a signal is: its description, its name, and a line that reports it,
   each fit for a signal handler. */
#ifndef TAV_SIGNAL_H
#define TAV_SIGNAL_H

#include "export.h"

/* siginfo_t, where the host has it: POSIX hosts declare it with
   SA_SIGINFO. WASI's <signal.h> is for its emulation library alone. */
#if !defined(__wasi__)
#include <signal.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The signal's description, in the language of the calling thread's
   LC_MESSAGES locale, as the host's C library gives it ("Segmentation
   fault"; glibc's "Real-time signal 3"); "Unknown signal N" (or its
   translation) for a number it has no text for. Never null. A known
   signal's text is constant; a made one lasts as _TAV_strerror's do.
   Async-signal-safe where _TAV_strerror is. */
TAV_API const char *_TAV_strsignal(int signal);

/* One line to standard error: the prefix, a colon and a blank, then the
   signal's description and a newline; the description and the newline
   alone for a null or empty prefix. One write where the line fits the
   stream's room. Leaves errno as it was, but for a write's error.
   Async-signal-safe where _TAV_strsignal is. */
TAV_API void _TAV_psignal(int signal, const char *prefix);

#if defined(SA_SIGINFO)
/* The _TAV_psignal line for info->si_signo, the newline after what the
   information tells: the code's name and meaning, then the fault's address,
   the sender's process and user, or the child's process and status, as
   _TAV_psiginfo(3) sets out. One write where the line fits. info may not
   be null. */
TAV_API void _TAV_psiginfo(const siginfo_t *info, const char *prefix)
    TAV_NONNULL(1, 1);
#endif

/* The signal's name, as <signal.h> has it: "SIGSEGV"; "SIGRTMIN",
   "SIGRTMIN+3", "SIGRTMAX" for the real-time signals. Null for a number
   that names no signal. Constant; async-signal-safe. */
TAV_API const char *_TAV_signame(int signal);

#ifdef __cplusplus
}
#endif

#endif /* TAV_SIGNAL_H */
