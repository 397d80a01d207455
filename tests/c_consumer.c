/* SPDX-License-Identifier: MIT */
/* A C99 program that uses the library through its public headers, beside
   the system's own, and checks what reaches descriptor 2. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <tav/err.h>
#include <tav/errno.h>
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <unistd.h>

/* The report of a siginfo_t, where the host has them. */
#if defined(SA_SIGINFO)
#define SIGINFO_LINE                                                           \
  "i: Terminated, SI_USER (sent by kill or raise), pid 7, uid 8\n"
#else
/* Empty rather than undefined, so the string joined into `expected` stays valid and gains no line
   where main makes no _TAV_psiginfo call. */
#define SIGINFO_LINE ""
#endif

static int failures;

/* A program's own wrapper of the va_list forms. */
static void warn_both(const char *format, ...) {
  /* A callee that reads the list leaves it unusable, so it is ended and started anew before each
     call. _TAV_vwarn takes its text from errno, set just before it; _TAV_vwarnc takes ENOENT as an
     argument, so its line differs although errno was set to EACCES. */
  va_list args;
  va_start(args, format);
  _TAV_vwarnx(format, args);
  va_end(args);
  va_start(args, format);
  errno = EACCES;
  _TAV_vwarn(format, args);
  va_end(args);
  va_start(args, format);
  _TAV_vwarnc(ENOENT, format, args);
  va_end(args);
}

/* The forms that end the process, as a program keeps them to call. */
typedef void (*Exit)(int status, const char *format, ...);
typedef void (*ListExit)(int status, const char *format, va_list args);
typedef void (*CodeExit)(int status, int code, const char *format, ...);
typedef void (*CodeListExit)(int status, int code, const char *format,
                             va_list args);
/* Calling any of these would end the test, so main only compares the pointers with NULL. Taking
   the addresses makes the linker resolve the names, and the typedefs hold the headers to these
   signatures. */
static const Exit kExits[] = {_TAV_err, _TAV_errx};
static const ListExit kListExits[] = {_TAV_verr, _TAV_verrx};
static const CodeExit kCodeExit = _TAV_errc;
static const CodeListExit kCodeListExit = _TAV_verrc;

/* GNU's function in place of the name. */
static void own_name(void) { fputs("own:", stderr); }

/* Failures go to stdout because descriptor 2 is the captured file during most of the run, and the
   run goes on to the next check. */
static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stdout, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  /* One line per report, in the order main makes them; adding, dropping or moving a report means
     changing this text too. */
  static const char expected[] = "c:No such file or directory\n"
                                 "42|Permission denied\n"
                                 "own stream\n"
                                 "consumer: w: No such file or directory\n"
                                 "consumer: x 7\n"
                                 "consumer: v\n"
                                 "consumer: v: Permission denied\n"
                                 "consumer: v: No such file or directory\n"
                                 "consumer: c: Permission denied\n"
                                 "consumer: e: No such file or directory\n"
                                 "consumer:f.c:3: l\n"
                                 "own:f.c:4: l\n"
                                 "s: Terminated\n" SIGINFO_LINE;
  char output[512];
  char line[8];
  _TAV_FILE *stream;
  size_t length;
  int saved = dup(STDERR_FILENO);
  FILE *file = tmpfile();

  check(file != NULL && saved >= 0, "set up");
  if (failures != 0) {
    return 1;
  }
  /* Descriptor 2 now shares the temporary file's offset, so bytes written through either
     descriptor, or a duplicate, follow one another. */
  dup2(fileno(file), STDERR_FILENO);

  *__errno() = ENOENT;
  check(errno == ENOENT, "__errno gives the address of errno");
  _TAV_perror("c");
  /* "42|" is 3 bytes, "Permission denied" 17 and the newline 1, which makes 21. */
  check(_TAV_fprintf(&_TAV_stderr_, "%d|%s\n", 42, _TAV_strerror(EACCES)) == 21,
        "_TAV_fprintf counts the bytes it wrote");
  /* The whole result, "width=12345", has 11 characters; the 8-byte buffer keeps 7 of them and the
     terminator. */
  check(_TAV_snprintf(line, sizeof line, "%s=%d", "width", 12345) == 11 &&
            strcmp(line, "width=1") == 0,
        "_TAV_snprintf cuts the output to the buffer and counts it whole");
  /* The stream gets a duplicate, so closing it leaves descriptor 2 open for the reports that
     follow. */
  stream = _TAV_fdopen(dup(STDERR_FILENO), "a");
  check(stream != NULL, "_TAV_fdopen makes a stream on a descriptor");
  if (stream != NULL) {
    check(_TAV_fprintf(stream, "%s stream\n", "own") == 11,
          "_TAV_fprintf writes to the stream");
    check(_TAV_fclose(stream) == 0, "_TAV_fclose closes it");
  }

  _TAV_setprogname("consumer");
  errno = ENOENT;
  _TAV_warn("%s", "w");
  check(strcmp(_TAV_getprogname(), "consumer") == 0,
        "_TAV_setprogname names the program");
  _TAV_warnx("x %d", 7);
  warn_both("%s", "v");
  _TAV_warnc(EACCES, "%s", "c");
  /* A status of 0 makes the call return instead of ending the process. */
  _TAV_error(0, ENOENT, "%s", "e");
  _TAV_error_one_per_line = 1;
  _TAV_error_at_line(0, 0, "f.c", 3, "%s", "l");
  /* Same file and line as the call before, so with one_per_line set it prints nothing and is not
     counted. */
  _TAV_error_at_line(0, 0, "f.c", 3, "%s", "l");
  _TAV_error_one_per_line = 0;
  /* The hook writes through the host's stderr, which is unbuffered, so "own:" lands ahead of the
     library's text. */
  _TAV_error_print_progname = own_name;
  _TAV_error_at_line(0, 0, "f.c", 4, "%s", "l");
  _TAV_error_print_progname = NULL;
  /* Lines e, f.c:3 once, and f.c:4 make 3. */
  check(_TAV_error_message_count == 3, "GNU's lines are counted");
  check(kExits[0] != NULL && kExits[1] != NULL && kListExits[0] != NULL &&
            kListExits[1] != NULL && kCodeExit != NULL && kCodeListExit != NULL,
        "the err forms link");

  _TAV_psignal(SIGTERM, "s");
#if defined(SA_SIGINFO)
  {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    info.si_signo = SIGTERM;
    info.si_code = SI_USER;
    info.si_pid = 7;
    info.si_uid = 8;
    _TAV_psiginfo(&info, "i");
  }
#endif
  check(strcmp(_TAV_signame(SIGSEGV), "SIGSEGV") == 0 &&
            _TAV_signame(0) == NULL,
        "_TAV_signame names a signal, and no other number");
  check(strcmp(_TAV_strerrorname(ENOENT), "ENOENT") == 0 &&
            _TAV_strerrorname(-1) == NULL,
        "_TAV_strerrorname names an error number, and no other");

  dup2(saved, STDERR_FILENO);
  /* Moves the shared offset back to the start; without it the read would begin after the last
     report. */
  rewind(file);
  length = fread(output, 1, sizeof output - 1, file);
  output[length] = '\0';
  check(strcmp(output, expected) == 0, "the bytes on descriptor 2");
  if (failures == 0) {
    puts("c consumer: 12 checks passed");
  }
  /* The count itself is not returned, since an exit status keeps only its low 8 bits and 256 would
     read as success. */
  return failures == 0 ? 0 : 1;
}
