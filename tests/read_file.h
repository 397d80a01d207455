// SPDX-License-Identifier: MIT
// Everything in the file open on a descriptor, read from its start whatever
// the descriptor's offset.
#ifndef TAV_TESTS_READ_FILE_H
#define TAV_TESTS_READ_FILE_H

#include <string>

#include <unistd.h>

inline std::string read_file(int descriptor) {
  std::string text;
  char piece[65536];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(descriptor, piece, sizeof piece, at)) > 0) {
    text.append(piece, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

#endif // TAV_TESTS_READ_FILE_H
