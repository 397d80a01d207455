/* SPDX-License-Identifier: MIT */
/* Streams, formatted output and the error report. */
#ifndef TAV_STDIO_H
#define TAV_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A stream of the library. Its layout is private, but its size is fixed at
   128 bytes for every release with the same soname: a program may hold a
   copy of _TAV_stderr_ made when it was linked. */
typedef struct _TAV_FILE _TAV_FILE;

/* The standard-error stream: unbuffered, on descriptor 2, usable from the
   very start of the program. */
TAV_API extern _TAV_FILE _TAV_stderr_;

/* printf-style output to a stream, written out before the call returns and
   never interleaved with another call's output on the same stream. Returns
   the number of bytes written, or -1 with errno set. Neither the stream nor
   the format may be null. */
TAV_API int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3) TAV_NONNULL(1, 2);

/* _TAV_fprintf with the arguments in a va_list, which it leaves
   indeterminate, as vfprintf does: the caller calls va_end. */
TAV_API int _TAV_vfprintf(_TAV_FILE *stream, const char *format, va_list args)
    TAV_PRINTF_LIKE(2, 0) TAV_NONNULL(1, 2);

/* printf-style output into a buffer of `size` bytes, as snprintf: at most
   size - 1 bytes of the output and a NUL after them, nothing past `size`;
   a buffer of size 0 may be null. Returns the length of the whole output,
   which is size or more where it was cut, or -1 with errno set. The format
   may not be null. */
TAV_API int _TAV_snprintf(char *buffer, size_t size, const char *format, ...)
    TAV_PRINTF_LIKE(3, 4) TAV_NONNULL(3, 3);

/* _TAV_snprintf with the arguments in a va_list, which it leaves
   indeterminate. */
TAV_API int _TAV_vsnprintf(char *buffer, size_t size, const char *format,
                           va_list args) TAV_PRINTF_LIKE(3, 0)
    TAV_NONNULL(3, 3);

/* A stream that writes to an open descriptor, as fdopen makes one for
   writing: mode "w", "a", "r+", "w+" or "a+", with "b" and "e" as fopen
   takes them. Returns null with errno set: EINVAL for a mode that does not
   write or that the descriptor's access does not allow, EBADF for a
   descriptor that is not open, ENOMEM. */
TAV_API _TAV_FILE *_TAV_fdopen(int descriptor, const char *mode)
    TAV_NONNULL(2, 2);

/* Closes the stream's descriptor and gives the stream back, once any call
   writing to it has ended. Returns 0, or EOF with errno set for an error of
   the close; the stream is gone either way. On &_TAV_stderr_ it closes
   descriptor 2 and keeps the stream, which writes to whatever descriptor 2
   is from then on. */
TAV_API int _TAV_fclose(_TAV_FILE *stream) TAV_NONNULL(1, 1);

/* Writes "prefix:" (only for a non-null, non-empty prefix), then the message
   text for the current errno and a newline, to the standard-error stream. */
TAV_API void _TAV_perror(const char *prefix);

#ifdef __cplusplus
}
#endif

#endif /* TAV_STDIO_H */
