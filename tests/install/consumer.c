/* SPDX-License-Identifier: MIT */
/* Reports a failed open, built against an installed tav. */
#include <tav/stdio.h>

#include <fcntl.h>

int main(void) {
  if (open("/nonexistent/tav-consumer", O_RDONLY) < 0) {
    _TAV_perror("consumer");
  }
  return 0;
}
