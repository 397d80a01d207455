// SPDX-License-Identifier: MIT
// Sends descriptor 2 to a temporary file for the life of the object, and
// gives back what was written there.
#ifndef TAV_TESTS_STDERR_CAPTURE_H
#define TAV_TESTS_STDERR_CAPTURE_H

#include <cstdio>
#include <string>

#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

class StderrCapture {
public:
  StderrCapture() : file_(temporary_file()), saved_(dup(STDERR_FILENO)) {
    dup2(fileno(file_), STDERR_FILENO);
  }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;
  ~StderrCapture() { finish(); }

  // Puts descriptor 2 back and returns everything written to it.
  std::string finish() {
    if (file_ == nullptr) {
      return text_;
    }
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::rewind(file_);
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
      text_.append(chunk, n);
    }
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

private:
#if defined(_WIN32)
  // In the user's folder for temporary files, where the C runtime's
  // tmpfile() would make it in the root of the drive; opened in binary
  // mode, which descriptor 2 then takes, and gone once closed.
  static std::FILE *temporary_file() {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(sizeof folder, folder) == 0 ||
        GetTempFileNameA(folder, "tav", 0, path) == 0) {
      return nullptr;
    }
    return std::fopen(path, "w+bD");
  }
#else
  static std::FILE *temporary_file() { return std::tmpfile(); }
#endif

  std::FILE *file_;
  int saved_;
  std::string text_;
};

#endif // TAV_TESTS_STDERR_CAPTURE_H
