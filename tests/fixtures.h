// SPDX-License-Identifier: MIT
// The tests' fixtures: where descriptor 2 goes for the life of an object (a
// temporary file, a pipe drained by a reader of its own, the null device),
// what was written there, and text that shows a lost or reordered piece.
#ifndef TAV_TESTS_FIXTURES_H
#define TAV_TESTS_FIXTURES_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#endif

// Long text whose bytes vary, so that a lost, repeated or reordered piece
// shows in a comparison.
inline std::string patterned_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('!' + i % 90);
  }
  return text;
}

// Everything in the file open on a descriptor, read from its start whatever
// the descriptor's offset, which is left as it was.
inline std::string read_file(int descriptor) {
  std::string text;
  char piece[65536];
  const off_t was = lseek(descriptor, 0, SEEK_CUR);
  lseek(descriptor, 0, SEEK_SET);
  for (auto n = read(descriptor, piece, sizeof piece); n > 0;
       n = read(descriptor, piece, sizeof piece)) {
    text.append(piece, static_cast<std::size_t>(n));
  }
  lseek(descriptor, was, SEEK_SET);
  return text;
}

// Descriptor 2 on the null device (/dev/null, or NUL on Windows) for the
// life of the object, and put back as it was after, however the scope is
// left.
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

// Sends descriptor 2 to a temporary file for the life of the object, and
// gives back what was written there.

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

// Sends descriptor 2 into a pipe that a reader thread drains, in pieces of
// a chosen size with a pause after each, for the life of the object. The
// reader may also be held back, so that a writer soon blocks on the full
// pipe. On Windows the pipe is the C runtime's, in binary mode, and cannot
// be made non-blocking.

class PipeCapture {
public:
  struct Options {
    std::size_t piece = 65536;
    std::chrono::microseconds pause{0};
    // When not zero, the pipe is shrunk to about this size, so that a
    // writer soon finds it full.
    int pipe_size = 0;
    // The reader waits for resume() before it reads anything.
    bool held = false;
    // The writing end is made non-blocking, as another program may leave a
    // shared descriptor.
    bool nonblocking = false;
  };

  explicit PipeCapture(Options options) : held_(options.held) {
    int ends[2];
    if (!make_pipe(ends, options)) {
      return;
    }
    from_ = ends[0];
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    reader_ = std::thread([this, options] {
      {
        std::unique_lock<std::mutex> guard(lock_);
        resumed_.wait(guard, [this] { return !held_; });
      }
      std::vector<char> piece(options.piece);
      ssize_t n;
      while ((n = read(from_, piece.data(), piece.size())) > 0) {
        text_.append(piece.data(), static_cast<std::size_t>(n));
        if (options.pause.count() > 0) {
          std::this_thread::sleep_for(options.pause);
        }
      }
      close(from_);
    });
  }
  PipeCapture(const PipeCapture &) = delete;
  PipeCapture &operator=(const PipeCapture &) = delete;
  ~PipeCapture() { finish(); }

  // Returns once the held pipe is full, so that the next write to it
  // blocks.
  void wait_until_full() const {
    while (queued() < capacity_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void resume() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      held_ = false;
    }
    resumed_.notify_one();
  }

  // Puts descriptor 2 back, waits for the reader to see the end of the
  // pipe, and returns everything that came through it.
  std::string finish() {
    if (reader_.joinable()) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      resume();
      reader_.join();
    }
    return text_;
  }

private:
#if defined(_WIN32)
  bool make_pipe(int (&ends)[2], const Options &options) {
    capacity_ = options.pipe_size > 0 ? options.pipe_size : 65536;
    return !options.nonblocking &&
           _pipe(ends, static_cast<unsigned>(capacity_), _O_BINARY) == 0;
  }

  // Bytes written and not yet read, or the capacity where that is unknown.
  int queued() const {
    DWORD available = 0;
    const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(from_));
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)
               ? static_cast<int>(available)
               : capacity_;
  }
#else
  bool make_pipe(int (&ends)[2], const Options &options) {
    if (pipe(ends) != 0) {
      return false;
    }
    if (options.pipe_size > 0) {
      fcntl(ends[1], F_SETPIPE_SZ, options.pipe_size);
    }
    if (options.nonblocking) {
      fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    }
    capacity_ = fcntl(ends[1], F_GETPIPE_SZ);
    return true;
  }

  int queued() const {
    int count = 0;
    return ioctl(from_, FIONREAD, &count) == 0 ? count : capacity_;
  }
#endif

  int from_ = -1;
  int saved_ = -1;
  int capacity_ = 0;
  std::mutex lock_;
  std::condition_variable resumed_;
  bool held_;
  std::thread reader_;
  std::string text_;
};

// Takes captured output apart call by call, where each call wrote one of
// `calls` whole: counts each one's calls in `counts`, or gives false where
// a call is broken by another's bytes.
inline bool whole_calls(const std::string &output,
                        const std::vector<std::string> &calls,
                        std::vector<long> *counts) {
  counts->assign(calls.size(), 0);
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t which = 0;
    while (which < calls.size() &&
           output.compare(at, calls[which].size(), calls[which]) != 0) {
      ++which;
    }
    if (which == calls.size()) {
      return false;
    }
    at += calls[which].size();
    ++(*counts)[which];
  }
  return true;
}

#endif // TAV_TESTS_FIXTURES_H
