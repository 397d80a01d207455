/* SPDX-License-Identifier: MIT */
/* Makes COUNT calls of one kind, for bench/instructions.sh to count the
   instructions of under callgrind: reports with and without a prefix, a
   line of _TAV_warn, a line of _TAV_psignal, a
   formatted line through the library to the stream or into a buffer, or the
   same line into a buffer through the host's snprintf. Descriptor 2 is the
   caller's to send to /dev/null.

     tav_instructions KIND COUNT
       KIND: prefix, bare, warn, psignal, fprintf, tav_snprintf, snprintf */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tav/err.h>
#include <tav/signal.h>
#include <tav/stdio.h>

#include <signal.h>

int main(int argc, char **argv) {
  const char *kind;
  int count, i;
  char line[256];
  if (argc != 3) {
    return 2;
  }
  kind = argv[1];
  count = atoi(argv[2]);
  line[0] = '\0';
  /* The kind is chosen once, so that the loops hold nothing but the call. */
  if (strcmp(kind, "prefix") == 0) {
    for (i = 0; i < count; ++i) {
      errno = ENOENT;
      _TAV_perror("open");
    }
  } else if (strcmp(kind, "bare") == 0) {
    for (i = 0; i < count; ++i) {
      errno = ENOENT;
      _TAV_perror(NULL);
    }
  } else if (strcmp(kind, "fprintf") == 0) {
    for (i = 0; i < count; ++i) {
      _TAV_fprintf(&_TAV_stderr_, "%s:%d: %s\n", "main.c", i, "no such file");
    }
  } else if (strcmp(kind, "warn") == 0) {
    _TAV_setprogname("bench");
    for (i = 0; i < count; ++i) {
      errno = ENOENT;
      _TAV_warn("%s", "open");
    }
  } else if (strcmp(kind, "psignal") == 0) {
    for (i = 0; i < count; ++i) {
      _TAV_psignal(SIGSEGV, "worker");
    }
  } else if (strcmp(kind, "tav_snprintf") == 0) {
    for (i = 0; i < count; ++i) {
      _TAV_snprintf(line, sizeof line, "%s:%d: %s\n", "main.c", i,
                    "no such file");
    }
  } else {
    for (i = 0; i < count; ++i) {
      snprintf(line, sizeof line, "%s:%d: %s\n", "main.c", i, "no such file");
    }
  }
  return line[0] == '\1';
}
