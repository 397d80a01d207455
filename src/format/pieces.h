// SPDX-License-Identifier: MIT
// The pieces a walk (walk.h) puts into its sink: texts, a field's few
// bytes, and runs of one byte, each into the sink's room where it fits
// and to its spill where it does not.
#ifndef TAV_SRC_FORMAT_PIECES_H
#define TAV_SRC_FORMAT_PIECES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "likely.h"

namespace tav::format {

// What a piece of the walk comes to: kStop where the sink failed, kFail
// where a conversion's argument has no form in the output (a wide
// character the locale's codeset lacks), which fails the call with EILSEQ
// after the output before it.
// The two that end a walk without its sink's finish come last.
enum class Step { kGoOn, kStop, kToFormatter, kFail };

// Copies fewer than 16 bytes as two overlapping moves of fixed size, or
// three single bytes, which cover 1 to 3.
inline void copy_below_16(char *to, const char *from, std::size_t size) {
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// Copies up to 32 bytes, 16 to 32 as two overlapping moves of 16.
inline void copy_short(char *to, const char *from, std::size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else {
    copy_below_16(to, from, size);
  }
}

// Writes count copies of a byte, as copy_short moves: up to 16 in two
// overlapping stores, more through memset.
inline void fill_short(char *to, char byte, std::size_t count) {
  const std::uint64_t bytes =
      0x0101010101010101ULL * static_cast<unsigned char>(byte);
  if (count >= 8 && count <= 16) {
    std::memcpy(to, &bytes, 8);
    std::memcpy(to + count - 8, &bytes, 8);
  } else if (count >= 4 && count < 8) {
    std::memcpy(to, &bytes, 4);
    std::memcpy(to + count - 4, &bytes, 4);
  } else if (count > 0 && count < 4) {
    to[0] = byte;
    to[count / 2] = byte;
    to[count - 1] = byte;
  } else if (count > 16) {
    std::memset(to, byte, count);
  }
}

// Copies a text of the size of most error texts, names and prefixes, up to
// 32 bytes, as copy_short does, and any longer one through memcpy: a call
// and memcpy's own choice of method saved on most reports.
inline void copy_text(char *to, const char *from, std::size_t size) {
  if (TAV_LIKELY(size >= 16 && size <= 32)) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size > 32) {
    std::memcpy(to, from, size);
  } else {
    copy_below_16(to, from, size);
  }
}

// Adds a text to the output.
template <class Sink>
inline Step put(Sink &sink, char *&out, const char *rest, const char *text,
                std::size_t size) {
  if (size <= static_cast<std::size_t>(sink.end() - out)) {
    copy_text(out, text, size);
    out += size;
    return Step::kGoOn;
  }
  return sink.spill(out, rest, text, size);
}

// Adds a piece of a field, as put does: mostly a few bytes (a sign, the
// digits of a number), copied one by one, with no call. Their room, a few
// bytes of the field's, is too short for copy_text's moves of 16.
template <class Sink>
inline Step put_piece(Sink &sink, char *&out, const char *rest,
                      const char *piece, std::size_t size) {
  if (size <= static_cast<std::size_t>(sink.end() - out)) {
    if (size <= 8) {
      for (std::size_t i = 0; i < size; ++i) {
        out[i] = piece[i];
      }
    } else {
      std::memcpy(out, piece, size);
    }
    out += size;
    return Step::kGoOn;
  }
  return sink.spill(out, rest, piece, size);
}

// Adds count copies of a byte, as put does.
template <class Sink>
inline Step fill(Sink &sink, char *&out, const char *rest, char byte,
                 std::size_t count) {
  while (count > 0) {
    // Where the room is used up, the sink makes more, from an empty piece.
    if (out == sink.end()) {
      const Step step = sink.spill(out, rest, out, 0);
      if (step != Step::kGoOn) {
        return step;
      }
    }
    const std::size_t room =
        std::min(count, static_cast<std::size_t>(sink.end() - out));
    std::memset(out, byte, room);
    out += room;
    count -= room;
  }
  return Step::kGoOn;
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_PIECES_H
