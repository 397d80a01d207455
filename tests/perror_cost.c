/* SPDX-License-Identifier: MIT */
/* Makes one report with a prefix of the length given, for measuring the
   report's own instruction count apart from what it calls. */
#define _POSIX_C_SOURCE 200809L

#include <tav/stdio.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  size_t length = argc > 1 ? strtoul(argv[1], NULL, 10) : 1;
  char *prefix = malloc(length + 1);
  int null = open("/dev/null", O_WRONLY);
  if (prefix == NULL || null < 0) {
    return 1;
  }
  memset(prefix, 'p', length);
  prefix[length] = '\0';
  dup2(null, STDERR_FILENO);
  errno = ENOENT;
  _TAV_perror(prefix);
  free(prefix);
  return 0;
}
