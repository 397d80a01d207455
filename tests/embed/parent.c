/* SPDX-License-Identifier: MIT */
/* Reports a failed open through tav, built as a part of this project. */
#include <fcntl.h>

void report(const char *prefix);

int main(void) {
  if (open("/nonexistent/tav-parent", O_RDONLY) < 0) {
    report("parent");
  }
  return 0;
}
