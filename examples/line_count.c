/* SPDX-License-Identifier: MIT */
/* Counts the lines of each file named on the command line, as a small
   command-line tool reports its errors: a file that cannot be opened is
   named and passed over, a read that fails ends the program, and the
   status says whether every file was counted.

     $ line_count /etc/hostname /nonexistent
     1 /etc/hostname
     line_count: /nonexistent: No such file or directory
     $ echo $?
     1
*/
#define _POSIX_C_SOURCE 200809L

#include <tav/err.h>
#include <tav/stdio.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static long count_lines(int descriptor, const char *path) {
  char piece[4096];
  long lines = 0;
  ssize_t got;
  while ((got = read(descriptor, piece, sizeof piece)) > 0) {
    ssize_t i;
    for (i = 0; i < got; ++i) {
      lines += piece[i] == '\n';
    }
  }
  if (got < 0) {
    _TAV_err(2, "read %s", path); /* line_count: read x: Is a directory */
  }
  return lines;
}

int main(int argc, char **argv) {
  int status = EXIT_SUCCESS;
  int i;
  if (argc < 2) {
    _TAV_errx(2, "usage: %s FILE...", _TAV_getprogname());
  }
  for (i = 1; i < argc; ++i) {
    const int descriptor = open(argv[i], O_RDONLY);
    if (descriptor < 0) {
      _TAV_warn("%s", argv[i]); /* line_count: x: No such file or directory */
      status = EXIT_FAILURE;
      continue;
    }
    printf("%ld %s\n", count_lines(descriptor, argv[i]), argv[i]);
    close(descriptor);
  }
  return status;
}
