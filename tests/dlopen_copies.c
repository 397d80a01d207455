/* SPDX-License-Identifier: MIT */
/* glibc's room for the initial-exec storage of objects loaded after the
   program starts is small, and the library's threads' storage is taken
   from it: a program that links no copy loads COUNT copies at once.

     dlopen_copies LIBRARY COUNT */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char block[65536];
  int i, count;
  if (argc != 3) {
    return 2;
  }
  count = atoi(argv[2]);
  for (i = 0; i < count; ++i) {
    char copy[] = "/tmp/tav-dlopen-copy-XXXXXX";
    const int fd = mkstemp(copy);
    const int source = open(argv[1], O_RDONLY);
    ssize_t got;
    if (fd < 0 || source < 0) {
      printf("cannot copy %s\n", argv[1]);
      return 1;
    }
    while ((got = read(source, block, sizeof block)) > 0) {
      if (write(fd, block, (size_t)got) != got) {
        return 1;
      }
    }
    close(source);
    close(fd);
    if (dlopen(copy, RTLD_NOW | RTLD_LOCAL) == NULL) {
      printf("copy %d of %d: %s\n", i + 1, count, dlerror());
      unlink(copy);
      return 1;
    }
    unlink(copy);
  }
  printf("%d copies loaded at once\n", count);
  return 0;
}
