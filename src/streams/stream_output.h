// SPDX-License-Identifier: MIT
// A stream's output: the buffer on the stack, the single write, partial
// writes and the lock, as the stream's sink of the walk (format/walk.h).
// Inline, so that each entry point that writes to a stream (fprintf.cpp,
// and the error-message family's) makes its write in its own frame: a
// return after a system call is mispredicted on processors whose kernels
// clear the return predictions, and each one more costs some 5-10 ns.
#ifndef TAV_SRC_STREAMS_STREAM_OUTPUT_H
#define TAV_SRC_STREAMS_STREAM_OUTPUT_H

#include <tav/stdio.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/walk.h"
#include "kernel/kernel.h"
#include "likely.h"
#include "lock/lock.h"
#include "streams/stream.h"

namespace tav::output {

// Output up to this size leaves in a single write call.
constexpr std::size_t kBufferSize = 4096;

using format::Step;

// The rest of write_all, from the result of a first write that did not
// take every byte: on through partial writes, interrupted calls and a
// descriptor that would block.
__attribute__((noinline)) inline int
write_rest(int descriptor, const char *data, std::size_t size, long written) {
  for (;;) {
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      if (size == 0) {
        return 0;
      }
    } else if (written == 0) {
      // No progress and no reason given: give up rather than spin.
      return EIO;
    } else {
      const int error = static_cast<int>(-written);
      if (error == EAGAIN || error == EWOULDBLOCK) {
        // A descriptor left non-blocking, perhaps by another program
        // sharing it: wait until it takes more, rather than lose the rest.
        long ready;
        while ((ready = tav::kernel::wait_writable(descriptor)) == -EINTR) {
        }
        if (ready < 0) {
          return static_cast<int>(-ready);
        }
      } else if (error != EINTR) {
        return error;
      }
    }
    written = tav::kernel::write(descriptor, data, size);
  }
}

// Writes every byte. Gives back 0, or the error that ended it.
inline int write_all(int descriptor, const char *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const long written = tav::kernel::write(descriptor, data, size);
  return TAV_LIKELY(written == static_cast<long>(size))
             ? 0
             : write_rest(descriptor, data, size, written);
}

// take_open where the lock was not free: the generation as the call came
// to wait, and the same after the take.
__attribute__((noinline)) inline int
take_open_waiting(_TAV_FILE *stream, const void *local, bool &took) {
  const std::uint32_t generation = tav::generation_of(*stream);
  took = tav::take_lock(stream->lock, local);
  if (TAV_LIKELY(tav::open_as(*stream, generation))) {
    return 0;
  }
  if (took) {
    tav::release_lock(stream->lock);
    took = false;
  }
  return EBADF;
}

// Takes the stream's lock for a call's output, as take_lock does; and
// gives EBADF, with the lock let go, where the stream was closed while the
// call waited: nothing is then written, to its descriptor or to one given
// the same number since. A stream is closed under its lock, and its
// descriptor is then -1 (give_back_stream), on which every write fails
// with EBADF: a take that finds the lock free needs no other look.
__attribute__((always_inline)) inline int
take_open(_TAV_FILE *stream, const void *local, bool &took) {
  if (TAV_LIKELY(tav::take_free_lock(stream->lock, local))) {
    took = true;
    return 0;
  }
  return take_open_waiting(stream, local, took);
}

// write_locked where the lock was not free.
__attribute__((noinline)) inline int write_locked_waiting(_TAV_FILE *stream,
                                                          const char *data,
                                                          std::size_t size,
                                                          const void *local) {
  bool took = false;
  int error = take_open_waiting(stream, local, took);
  if (TAV_LIKELY(error == 0)) {
    error = write_all(stream->descriptor, data, size);
  }
  if (took) {
    tav::release_lock(stream->lock);
  }
  return error;
}

// Writes under the stream's lock, as one call's output; `local` is the
// address of a local of the call (the buffer on the stack), which tells the
// lock where the call stands. The lock found free, as take_open finds it.
__attribute__((always_inline)) inline int write_locked(_TAV_FILE *stream,
                                                       const char *data,
                                                       std::size_t size,
                                                       const void *local) {
  if (TAV_LIKELY(tav::take_free_lock(stream->lock, local))) {
    const int error = write_all(stream->descriptor, data, size);
    tav::release_lock(stream->lock);
    return error;
  }
  return write_locked_waiting(stream, data, size, local);
}

// The count of output written from the buffer, or -1 with errno set for
// the error that ended its write.
inline int sent_from_buffer(int error, std::size_t size) {
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(size);
}

// A stream's output, gathered on the stack. It leaves in one write when it
// fits the buffer; output that outgrows it streams out under the stream's
// lock, held from the first piece to the last. The sink of the walk
// (format/walk.h).
// cppcheck-suppress noConstructor ; start() sets it up for a walk
class StreamSink {
public:
  // Made ready for a walk; a call's quick path uses the buffer alone, and
  // leaves the rest unset.
  void start(_TAV_FILE *stream) {
    stream_ = stream;
    sent_ = 0;
    too_long_ = false;
    streaming_ = false;
    took_lock_ = false;
    error_ = 0;
  }

  char *begin() { return buffer_; }
  char *end() { return buffer_ + kBufferSize; }

  Step spill(char *&out, const char *rest, const char *piece, std::size_t size);

  // Whether the output, once finished, was written whole, and failed only
  // for a count past INT_MAX.
  bool only_uncounted() const { return streaming_ && too_long_ && error_ == 0; }

  // The end of the walk: the output written, and its count.
  int finish(const char *out) {
    if (streaming_) {
      return finish_streaming(out);
    }
    const auto size = static_cast<std::size_t>(out - buffer_);
    if (size == 0) {
      return 0;
    }
    return sent_from_buffer(write_locked(stream_, buffer_, size, buffer_),
                            size);
  }

private:
  void count(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - sent_) {
      too_long_ = true;
    } else {
      sent_ += size;
    }
  }
  void send(const char *data, std::size_t size) {
    error_ = write_all(stream_->descriptor, data, size);
    count(size);
  }
  int finish_streaming(const char *out);

  _TAV_FILE *stream_;
  // Bytes written before those now in the buffer, at most INT_MAX; past
  // that the output is too long to count.
  std::size_t sent_;
  bool too_long_;
  bool streaming_;
  bool took_lock_;
  int error_;
  char buffer_[kBufferSize];
};

// The first time, it makes sure that the rest of the format needs no
// formatter, so that nothing is written for output the formatter must
// make; then it takes the stream and starts streaming.
__attribute__((noinline)) inline Step StreamSink::spill(char *&out,
                                                        const char *rest,
                                                        const char *piece,
                                                        std::size_t size) {
  if (!streaming_) {
    if (!tav::format::needs_no_formatter(rest)) {
      return Step::kToFormatter;
    }
    streaming_ = true;
    error_ = take_open(stream_, buffer_, took_lock_);
    if (error_ != 0) {
      return Step::kStop;
    }
  }
  const auto used = static_cast<std::size_t>(out - buffer_);
  if (used > 0) {
    send(buffer_, used);
    out = buffer_;
    if (error_ != 0) {
      return Step::kStop;
    }
  }
  if (size >= kBufferSize) {
    // Copying a piece this large through the buffer would only cost more
    // write calls.
    send(piece, size);
  } else {
    std::memcpy(out, piece, size);
    out += size;
  }
  return error_ != 0 ? Step::kStop : Step::kGoOn;
}

// What is left in the buffer, the lock, the count.
__attribute__((noinline)) inline int
StreamSink::finish_streaming(const char *out) {
  const auto used = static_cast<std::size_t>(out - buffer_);
  if (error_ == 0 && used > 0) {
    send(buffer_, used);
  }
  if (took_lock_) {
    tav::release_lock(stream_->lock);
  }
  if (error_ != 0) {
    errno = error_;
    return -1;
  }
  if (too_long_) {
    // Written whole all the same: only the count is beyond an int.
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(sent_);
}

} // namespace tav::output

#endif // TAV_SRC_STREAMS_STREAM_OUTPUT_H
