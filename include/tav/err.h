/* SPDX-License-Identifier: MIT */
/* Formatted error messages with the program's name: the BSD family (warn,
   err, and the c forms of OpenBSD and FreeBSD) and GNU's error and
   error_at_line. Each writes one line to the standard-error stream, in one
   call of its writer:

     name: message: text     the forms that take an error (warn, warnc, err,
                             errc, error with a number other than 0)
     name: message           the others (warnx, errx, error with 0)
     name:file:line: ...     error_at_line

   where the name is the program's (_TAV_getprogname; GNU's forms give it
   whole, as program_invocation_name does), the message is the format and
   its arguments as _TAV_fprintf formats them, and the text is
   _TAV_strerror's for errno as the call began (or for the code or number
   given). A null format leaves out the message and the ": " after it. */
#ifndef TAV_ERR_H
#define TAV_ERR_H

#include <stdarg.h>

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "name: message: text\n", the text for errno. */
TAV_API void _TAV_warn(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
TAV_API void _TAV_vwarn(const char *format, va_list args) TAV_PRINTF_LIKE(1, 0);

/* "name: message\n". */
TAV_API void _TAV_warnx(const char *format, ...) TAV_PRINTF_LIKE(1, 2);
TAV_API void _TAV_vwarnx(const char *format, va_list args)
    TAV_PRINTF_LIKE(1, 0);

/* "name: message: text\n", the text for `code` (errno is not read). */
TAV_API void _TAV_warnc(int code, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
TAV_API void _TAV_vwarnc(int code, const char *format, va_list args)
    TAV_PRINTF_LIKE(2, 0);

/* As _TAV_warn and _TAV_warnx, then exit(status). */
TAV_API TAV_NORETURN void _TAV_err(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
TAV_API TAV_NORETURN void _TAV_verr(int status, const char *format,
                                    va_list args) TAV_PRINTF_LIKE(2, 0);
TAV_API TAV_NORETURN void _TAV_errx(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
TAV_API TAV_NORETURN void _TAV_verrx(int status, const char *format,
                                     va_list args) TAV_PRINTF_LIKE(2, 0);

/* As _TAV_warnc, then exit(status). */
TAV_API TAV_NORETURN void _TAV_errc(int status, int code, const char *format,
                                    ...) TAV_PRINTF_LIKE(3, 4);
TAV_API TAV_NORETURN void _TAV_verrc(int status, int code, const char *format,
                                     va_list args) TAV_PRINTF_LIKE(3, 0);

/* GNU's: the C library's stdout flushed first; then "name: message: text\n"
   with the text for `number`, or "name: message\n" where `number` is 0;
   then exit(status) where `status` is not 0. */
TAV_API void _TAV_error(int status, int number, const char *format, ...)
    TAV_PRINTF_LIKE(3, 4);

/* As _TAV_error, with the place the message is about:
   "name:file:line: message: text\n" (a null file leaves out the place). */
TAV_API void _TAV_error_at_line(int status, int number, const char *file,
                                unsigned int line, const char *format, ...)
    TAV_PRINTF_LIKE(5, 6);

/* GNU's: the count of lines _TAV_error and _TAV_error_at_line have
   written; where not 0, _TAV_error_at_line writes no line for the same
   file and line as the one before; and where not null, a function that
   these two call in place of writing the name and its ": " (or ":"). */
TAV_API extern unsigned int _TAV_error_message_count;
TAV_API extern int _TAV_error_one_per_line;
TAV_API extern void (*_TAV_error_print_progname)(void);

/* The program's name in these lines: the last part of `name` (after its
   last '/', and on Windows '\\'), which the library keeps as a pointer:
   the string must last. A null name goes back to the host's. */
TAV_API void _TAV_setprogname(const char *name);

/* The program's name: the one set, or the host's short invocation name
   (program_invocation_short_name on glibc and musl, the module's file name
   on Windows, argv[0]'s last part on WASI); never null. */
TAV_API const char *_TAV_getprogname(void);

#ifdef __cplusplus
}
#endif

#endif /* TAV_ERR_H */
