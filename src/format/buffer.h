// SPDX-License-Identifier: MIT
// A caller's buffer as the walk's sink (walk.h), filled as snprintf fills
// one: the output up to one byte short of the buffer's size, then a NUL;
// the rest of the output is only counted, through a little room of the
// sink's own that the walk writes into and the sink forgets.
#ifndef TAV_SRC_FORMAT_BUFFER_H
#define TAV_SRC_FORMAT_BUFFER_H

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "format/walk.h"
#include "likely.h"

namespace tav::format {

class BufferSink {
public:
  // A buffer of size 0 may be null: nothing is written to it. The scratch
  // room is only ever written, and its bytes counted.
  // cppcheck-suppress uninitMemberVar
  BufferSink(char *buffer, std::size_t size)
      : buffer_(buffer), discarding_(size == 0),
        end_(size == 0 ? scratch_ + sizeof scratch_ : buffer + room_for(size)) {
  }

  char *begin() { return discarding_ ? scratch_ : buffer_; }
  char *end() { return end_; }

  // What fits of the piece goes in the buffer, which is then full; the
  // rest, and everything after, is counted.
  Step spill(char *&out, const char * /*rest*/, const char *piece,
             std::size_t size) {
    if (discarding_) {
      count(static_cast<std::size_t>(out - scratch_));
    } else {
      const auto room = static_cast<std::size_t>(end_ - out);
      std::memcpy(out, piece, room);
      *end_ = '\0';
      count(static_cast<std::size_t>(end_ - buffer_));
      size -= room;
      discarding_ = true;
      end_ = scratch_ + sizeof scratch_;
    }
    count(size);
    out = scratch_;
    return Step::kGoOn;
  }

  int finish(char *out) {
    if (TAV_LIKELY(!discarding_)) {
      // All of it in the buffer, whose room is at most INT_MAX: nothing
      // counted before it, and no count too long.
      *out = '\0';
      return static_cast<int>(out - buffer_);
    }
    count(static_cast<std::size_t>(out - scratch_));
    if (too_long_) {
      errno = EOVERFLOW;
      return -1;
    }
    return static_cast<int>(counted_);
  }

private:
  // The bytes of output a buffer of this size takes before its NUL. An
  // output longer than INT_MAX fails however large the buffer.
  static std::size_t room_for(std::size_t size) {
    return size - 1 < static_cast<std::size_t>(INT_MAX)
               ? size - 1
               : static_cast<std::size_t>(INT_MAX);
  }

  void count(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - counted_) {
      too_long_ = true;
    } else {
      counted_ += size;
    }
  }

  char *buffer_;
  bool discarding_;
  bool too_long_ = false;
  char *end_;
  std::size_t counted_ = 0;
  char scratch_[256];
};

} // namespace tav::format

#endif // TAV_SRC_FORMAT_BUFFER_H
