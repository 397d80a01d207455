// SPDX-License-Identifier: MIT
// What a report does on Windows beside the C runtime: it keeps the order of
// what the program wrote before it to the runtime's stderr, and it is not
// lost on a pipe in the system's no-wait mode.
#include <tav/stdio.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>

#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {
// A pipe whose reader reads everything from its start, or once it is told.
class Pipe {
public:
  explicit Pipe(DWORD room) {
    if (CreatePipe(&read_, &write_, nullptr, room) == FALSE) {
      read_ = write_ = nullptr;
    }
  }
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;
  ~Pipe() {
    if (reader_.joinable()) {
      reader_.join();
    }
    close(read_);
    close(write_);
  }
  bool made() const { return read_ != nullptr; }
  // The writing end as a descriptor, which takes the handle over.
  int descriptor(int mode) {
    const int made = _open_osfhandle(reinterpret_cast<intptr_t>(write_), mode);
    write_ = nullptr;
    return made;
  }
  HANDLE writing_end() const { return write_; }
  void start_reading() {
    reader_ = std::thread([this] {
      char piece[4096];
      DWORD got = 0;
      while (ReadFile(read_, piece, sizeof piece, &got, nullptr) != FALSE &&
             got > 0) {
        read_so_far_.append(piece, got);
      }
    });
  }
  // All that was written, once every writing end is closed.
  std::string finish() {
    reader_.join();
    return read_so_far_;
  }

private:
  static void close(HANDLE handle) {
    if (handle != nullptr) {
      CloseHandle(handle);
    }
  }
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  std::thread reader_;
  std::string read_so_far_;
};

// Descriptor 2 on another file for the test's time; the runtime's stderr
// follows it.
class OnDescriptor2 {
public:
  explicit OnDescriptor2(int descriptor, int mode) : saved_(_dup(2)) {
    std::fflush(stderr);
    _dup2(descriptor, 2);
    _close(descriptor);
    _setmode(2, mode);
  }
  OnDescriptor2(const OnDescriptor2 &) = delete;
  OnDescriptor2 &operator=(const OnDescriptor2 &) = delete;
  ~OnDescriptor2() { restore(); }
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      _dup2(saved_, 2);
      _close(saved_);
      saved_ = -1;
    }
  }

private:
  int saved_;
};

std::string read_whole(const char *path) {
  std::string text;
  if (FILE *file = std::fopen(path, "rb")) {
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
      text.append(piece, got);
    }
    std::fclose(file);
  }
  return text;
}

std::string with_crlf(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}
} // namespace

// A program's `fprintf(stderr, "name: "); _TAV_perror(file);`, as a hex
// dumper writes it, to a file and to a pipe, in text and binary mode.
TEST(WindowsRuntime, AReportComesAfterWhatTheProgramWroteToStderr) {
  struct Case {
    const char *name;
    bool to_pipe;
    int mode;
  };
  const Case cases[] = {{"a file, text mode", false, _O_TEXT},
                        {"a file, binary mode", false, _O_BINARY},
                        {"a pipe, text mode", true, _O_TEXT},
                        {"a pipe, binary mode", true, _O_BINARY}};
  const std::string written = "xxd.exe: nonexist:No such file or directory\n"
                              "xxd.exe: again\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    const char *path = "windows_test_order.txt";
    Pipe pipe(65536);
    ASSERT_TRUE(pipe.made());
    {
      const int descriptor =
          c.to_pipe
              ? pipe.descriptor(_O_WRONLY)
              : _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
      ASSERT_GE(descriptor, 0);
      if (c.to_pipe) {
        pipe.start_reading();
      }
      OnDescriptor2 redirected(descriptor, c.mode);
      std::fprintf(stderr, "xxd.exe: ");
      errno = ENOENT;
      _TAV_perror("nonexist");
      std::fprintf(stderr, "xxd.exe: ");
      _TAV_fprintf(&_TAV_stderr_, "again\n");
    }
    output = c.to_pipe ? pipe.finish() : read_whole(path);
    std::remove(path);
    EXPECT_EQ(output, c.mode == _O_TEXT ? with_crlf(written) : written);
  }
}

// A pipe in no-wait mode takes a write whole or not at all. A report into
// a full one, and a report longer than the pipe holds, each wait for the
// reader, who comes late, and arrive whole.
TEST(WindowsPipes, ANoWaitPipeLosesNothingOfAReport) {
  constexpr DWORD kRoom = 4096;
  struct Case {
    const char *name;
    bool fill_first;
    std::size_t prefix_size;
  };
  const Case cases[] = {{"a short report into a full pipe", true, 20},
                        {"a report sixteen times the pipe", false, 65536}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe(kRoom);
    ASSERT_TRUE(pipe.made());
    DWORD no_wait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ASSERT_NE(
        SetNamedPipeHandleState(pipe.writing_end(), &no_wait, nullptr, nullptr),
        FALSE);
    std::string filler;
    if (c.fill_first) {
      const std::string piece = patterned_text(512);
      DWORD put = 0;
      while (WriteFile(pipe.writing_end(), piece.data(),
                       static_cast<DWORD>(piece.size()), &put,
                       nullptr) != FALSE &&
             put == piece.size()) {
        filler += piece;
      }
      ASSERT_FALSE(filler.empty());
    }
    const std::string prefix = patterned_text(c.prefix_size);
    {
      OnDescriptor2 redirected(pipe.descriptor(_O_WRONLY | _O_BINARY),
                               _O_BINARY);
      std::thread late([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pipe.start_reading();
      });
      errno = ENOENT;
      _TAV_perror(prefix.c_str());
      late.join();
    }
    const std::string expected =
        filler + prefix + ":No such file or directory\n";
    const std::string output = pipe.finish();
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected);
  }
}
