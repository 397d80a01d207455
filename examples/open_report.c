/* SPDX-License-Identifier: MIT */
/* Opens the file named on the command line, or a missing one by default,
   and reports the failure as a C program would:

     $ open_report
     open:No such file or directory
*/
#define _POSIX_C_SOURCE 200809L

#include <tav/stdio.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "/nonexistent/tav-example";
  int descriptor = open(path, O_RDONLY);
  if (descriptor < 0) {
    _TAV_perror("open");
    return EXIT_FAILURE;
  }
  close(descriptor);
  return EXIT_SUCCESS;
}
