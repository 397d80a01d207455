// SPDX-License-Identifier: MIT
#include <tav/err.h>

#include <cstdarg>
#include <cstdlib>

// Each function here has the matching warn function write the line, then ends the program with
// std::exit, so atexit handlers run and control never comes back to the caller.
void _TAV_verr(int status, const char *format, va_list args) {
  _TAV_vwarn(format, args);
  std::exit(status);
}

void _TAV_verrx(int status, const char *format, va_list args) {
  _TAV_vwarnx(format, args);
  std::exit(status);
}

// _TAV_vwarn takes its text from errno, so nothing that may change errno can go before that call.
void _TAV_err(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarn(format, args);
  va_end(args);
  std::exit(status);
}

void _TAV_errx(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarnx(format, args);
  va_end(args);
  std::exit(status);
}

void _TAV_verrc(int status, int code, const char *format, va_list args) {
  _TAV_vwarnc(code, format, args);
  std::exit(status);
}

void _TAV_errc(int status, int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarnc(code, format, args);
  va_end(args);
  std::exit(status);
}
