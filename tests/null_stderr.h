// SPDX-License-Identifier: MIT
// Descriptor 2 on the null device (/dev/null, or NUL on Windows) for the
// life of the object, and put back as it was after, however the scope is
// left.
#ifndef TAV_TESTS_NULL_STDERR_H
#define TAV_TESTS_NULL_STDERR_H

#include <fcntl.h>
#include <unistd.h>

class NullStderr {
public:
  NullStderr() : saved_(dup(STDERR_FILENO)) {
#if defined(_WIN32)
    const int null = open("NUL", O_WRONLY);
#else
    const int null = open("/dev/null", O_WRONLY);
#endif
    dup2(null, STDERR_FILENO);
    close(null);
  }
  NullStderr(const NullStderr &) = delete;
  NullStderr &operator=(const NullStderr &) = delete;
  ~NullStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

private:
  int saved_;
};

#endif // TAV_TESTS_NULL_STDERR_H
