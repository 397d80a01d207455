// SPDX-License-Identifier: MIT
// %lc and %ls (and %C, %S): wide characters in the codeset of the thread's
// locale, as the host's formatter converts them. The C and POSIX locales
// and UTF-8 are converted here, with no call and no state; another codeset
// through the C library's wcrtomb. A character the codeset has no bytes
// for fails the call (EILSEQ): what came before it stays, and nothing of
// its own conversion is written, not even the width's spaces, since the
// whole text is converted once to be measured before any of it goes out.
#ifndef TAV_SRC_FORMAT_WIDE_CHARACTERS_H
#define TAV_SRC_FORMAT_WIDE_CHARACTERS_H

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "format/codeset.h"
#include "format/conversion.h"
#include "format/field.h"
#include "format/host.h"
#include "format/pieces.h"

namespace tav::format {

// The most bytes of one character: six of the longest UTF-8, or as many as
// the C library says a codeset may take.
constexpr std::size_t kLongestCharacter = MB_LEN_MAX > 6 ? MB_LEN_MAX : 6;

// Converts the characters of one conversion, one after another: a codeset
// of the C library's may carry a state from one to the next.
class CharacterEncoder {
public:
  explicit CharacterEncoder(Codeset codeset) : codeset_(codeset), state_() {}

  // The character's bytes at out (room for kLongestCharacter) and their
  // count, or -1 where the codeset has none for it.
  int encode(std::uint32_t c, char *out) {
    if (c < 0x80 && codeset_ != Codeset::kOther) {
      *out = static_cast<char>(c);
      return 1;
    }
    switch (codeset_) {
    case Codeset::kAscii:
      if (kBytesAsCharacters && c >= 0xdf80 && c <= 0xdfff) {
        *out = static_cast<char>(c - 0xdf00);
        return 1;
      }
      return kTagsAsNothing && c >= 0xe0000 && c <= 0xe007f ? 0 : -1;
    case Codeset::kUtf8:
      return encode_utf8(c, out);
    default: {
      const std::size_t size =
          std::wcrtomb(out, static_cast<wchar_t>(c), &state_);
      return size == static_cast<std::size_t>(-1) ? -1 : static_cast<int>(size);
    }
    }
  }

private:
  // Past 0x7f: a first byte of as many marks as bytes, then six bits a
  // byte after 10.
  static int encode_utf8(std::uint32_t c, char *out) {
    if (c > kLastUtf8 || (c >= 0xd800 && c <= 0xdfff)) {
      return -1;
    }
    const int size = c < 0x800       ? 2
                     : c < 0x10000   ? 3
                     : c < 0x200000  ? 4
                     : c < 0x4000000 ? 5
                                     : 6;
    for (int i = size - 1; i > 0; --i) {
      out[i] = static_cast<char>(0x80 | (c & 0x3f));
      c >>= 6;
    }
    out[0] = static_cast<char>(((0xff00U >> size) & 0xff) | c);
    return size;
  }

  Codeset codeset_;
  std::mbstate_t state_;
};

// How much of a wide text a conversion writes: its first `characters`
// characters, `size` bytes; or that it fails.
struct WideText {
  std::size_t characters;
  std::size_t size;
  bool fails;
};

// The characters up to the end of the text or the precision (negative:
// none), which counts bytes: a character that would pass it is left out,
// and one that fails fails only where it is reached.
inline WideText measure_wide_text(const wchar_t *text, int precision,
                                  Codeset codeset) {
  const auto limit = precision < 0 ? static_cast<std::size_t>(-1)
                                   : static_cast<std::size_t>(precision);
  CharacterEncoder encoder(codeset);
  char bytes[kLongestCharacter];
  WideText measured{0, 0, false};
  for (; text[measured.characters] != 0 && measured.size < limit;
       ++measured.characters) {
    const int size = encoder.encode(
        static_cast<std::uint32_t>(text[measured.characters]), bytes);
    if (size < 0) {
      measured.fails = true;
      break;
    }
    if (static_cast<std::size_t>(size) > limit - measured.size) {
      break;
    }
    measured.size += static_cast<std::size_t>(size);
  }
  return measured;
}

// The measured characters of a text, into the room where they fit and
// through a few bytes on the stack where they do not.
template <class Sink>
Step put_wide_characters(Sink &sink, char *&out, const char *rest,
                         const wchar_t *text, const WideText &measured,
                         Codeset codeset) {
  CharacterEncoder encoder(codeset);
  if (measured.size <= static_cast<std::size_t>(sink.end() - out)) {
    for (std::size_t i = 0; i < measured.characters; ++i) {
      out += encoder.encode(static_cast<std::uint32_t>(text[i]), out);
    }
    return Step::kGoOn;
  }
  constexpr std::size_t kChunk = 64;
  char chunk[kChunk + kLongestCharacter];
  std::size_t used = 0;
  Step step = Step::kGoOn;
  for (std::size_t i = 0; i < measured.characters && step == Step::kGoOn; ++i) {
    used += static_cast<std::size_t>(
        encoder.encode(static_cast<std::uint32_t>(text[i]), chunk + used));
    if (used >= kChunk || i + 1 == measured.characters) {
      step = put(sink, out, rest, chunk, used);
      used = 0;
    }
  }
  return step;
}

// A conversion's bytes, `size` of them that put_body adds, in the width.
template <class Sink, class PutBody>
Step put_in_width(Sink &sink, char *&out, const char *rest, std::size_t width,
                  bool left, std::size_t size, PutBody put_body) {
  const std::size_t pad = width > size ? width - size : 0;
  Step step = left ? Step::kGoOn : fill(sink, out, rest, ' ', pad);
  if (step == Step::kGoOn) {
    step = put_body();
  }
  if (step == Step::kGoOn && left) {
    step = fill(sink, out, rest, ' ', pad);
  }
  return step;
}

// %ls: the text's characters in the width. A null pointer is "(null)" as
// %s writes it.
template <class Sink>
Step put_wide_string(Sink &sink, char *&out, const char *rest, int precision,
                     std::size_t width, bool left, const wchar_t *text) {
  if (text == nullptr) {
    // Room past the text for put_piece's moves of a few bytes at once.
    static constexpr char kNull[16] = "(null)";
    const std::size_t size = null_string_size(precision);
    return put_in_width(sink, out, rest, width, left, size, [&] {
      return put_piece(sink, out, rest, kNull, size);
    });
  }
  const Codeset codeset = thread_codeset();
  const WideText measured = measure_wide_text(text, precision, codeset);
  if (measured.fails) {
    return Step::kFail;
  }
  return put_in_width(sink, out, rest, width, left, measured.size, [&] {
    return put_wide_characters(sink, out, rest, text, measured, codeset);
  });
}

// %lc: one character in the width. The character 0 is as the host writes
// it: a NUL byte, or nothing.
template <class Sink>
Step put_wide_character(Sink &sink, char *&out, const char *rest,
                        std::size_t width, bool left, std::wint_t c) {
  // At least 16 bytes, as kNull above.
  char bytes[kLongestCharacter > 16 ? kLongestCharacter : 16] = {};
  int size = kWritesWideNul ? 1 : 0;
  if (c != 0) {
    CharacterEncoder encoder(thread_codeset());
    size = encoder.encode(static_cast<std::uint32_t>(c), bytes);
    if (size < 0) {
      return Step::kFail;
    }
  }
  const auto bytes_size = static_cast<std::size_t>(size);
  return put_in_width(sink, out, rest, width, left, bytes_size, [&] {
    return put_piece(sink, out, rest, bytes, bytes_size);
  });
}

// Whether a directive is one of a wide character or text.
constexpr bool is_wide(const Directive &directive) {
  return directive.conversion == 'C' || directive.conversion == 'S' ||
         ((directive.conversion == 'c' || directive.conversion == 's') &&
          directive.length == Length::kLong);
}

// The conversion of a wide directive, the walk's own (its '*' precision
// is written into it), its argument taken; out of line, as the wide
// conversions are rare.
template <class Sink>
__attribute__((noinline)) Step put_wide(Sink &sink, char *&out,
                                        const char *rest, Directive &directive,
                                        va_list *args) {
  std::size_t width;
  bool left;
  take_star_arguments(directive, args, width, left);
  if (directive.conversion == 'c' || directive.conversion == 'C') {
    // A wint_t as passed through "...": promoted to int where it is
    // narrower (16 bits on Windows).
    using Passed = decltype(+std::wint_t{});
    return put_wide_character(sink, out, rest, width, left,
                              static_cast<std::wint_t>(va_arg(*args, Passed)));
  }
  return put_wide_string(sink, out, rest, directive.precision, width, left,
                         va_arg(*args, const wchar_t *));
}

} // namespace tav::format

#endif // TAV_SRC_FORMAT_WIDE_CHARACTERS_H
