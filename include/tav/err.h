/* SPDX-License-Identifier: MIT */
/* Formatted error messages with the program's name: the BSD family (warn,
   err) and GNU's error. Each writes one line to the standard-error stream,
   in one call of its writer:

     name: message: text     the forms that take an error (warn, err, error
                             with a number other than 0)
     name: message           the others (warnx, errx, error with 0)

   where the name is the program's (_TAV_getprogname), the message is the
   format and its arguments as _TAV_fprintf formats them, and the text is
   _TAV_strerror's for errno as the call began (or for the number given to
   _TAV_error). A null format leaves out the message and the ": " after
   it. */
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

/* As _TAV_warn and _TAV_warnx, then exit(status). */
TAV_API TAV_NORETURN void _TAV_err(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
TAV_API TAV_NORETURN void _TAV_verr(int status, const char *format,
                                    va_list args) TAV_PRINTF_LIKE(2, 0);
TAV_API TAV_NORETURN void _TAV_errx(int status, const char *format, ...)
    TAV_PRINTF_LIKE(2, 3);
TAV_API TAV_NORETURN void _TAV_verrx(int status, const char *format,
                                     va_list args) TAV_PRINTF_LIKE(2, 0);

/* "name: message: text\n" with the text for `number`, or "name: message\n"
   where `number` is 0; then exit(status) where `status` is not 0. */
TAV_API void _TAV_error(int status, int number, const char *format, ...)
    TAV_PRINTF_LIKE(3, 4);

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
