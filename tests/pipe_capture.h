// Sends descriptor 2 into a pipe that a reader thread drains, in pieces of
// a chosen size with a pause after each, for the life of the object.
#ifndef TAV_TESTS_PIPE_CAPTURE_H
#define TAV_TESTS_PIPE_CAPTURE_H

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

class PipeCapture {
public:
  struct Options {
    std::size_t piece = 65536;
    std::chrono::microseconds pause{0};
    // When not zero, the pipe is shrunk to about this size, so that a
    // writer soon finds it full.
    int pipe_size = 0;
  };

  explicit PipeCapture(Options options) {
    int ends[2];
    if (pipe(ends) != 0) {
      return;
    }
    if (options.pipe_size > 0) {
      fcntl(ends[1], F_SETPIPE_SZ, options.pipe_size);
    }
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    reader_ = std::thread([this, options, from = ends[0]] {
      std::vector<char> piece(options.piece);
      ssize_t n;
      while ((n = read(from, piece.data(), piece.size())) > 0) {
        text_.append(piece.data(), static_cast<std::size_t>(n));
        if (options.pause.count() > 0) {
          std::this_thread::sleep_for(options.pause);
        }
      }
      close(from);
    });
  }
  PipeCapture(const PipeCapture &) = delete;
  PipeCapture &operator=(const PipeCapture &) = delete;
  ~PipeCapture() { finish(); }

  // Puts descriptor 2 back, waits for the reader to see the end of the
  // pipe, and returns everything that came through it.
  std::string finish() {
    if (reader_.joinable()) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      reader_.join();
    }
    return text_;
  }

private:
  int saved_ = -1;
  std::thread reader_;
  std::string text_;
};

#endif // TAV_TESTS_PIPE_CAPTURE_H
