// SPDX-License-Identifier: MIT
#include <tav/stdio.h>
#include <tav/string.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "format/conversion.h"
#include "kernel/kernel.h"
#include "likely.h"
#include "lock/lock.h"
#include "stream.h"

namespace {
// Output up to this size leaves in a single write call.
constexpr std::size_t kBufferSize = 4096;

// What the walk of a format gives back, having written nothing, for a
// conversion that the host's formatter takes (format/conversion.h).
constexpr int kNeedsFormatter = -2;

// The rest of write_all, from the result of a first write that did not
// take every byte: on through partial writes, interrupted calls and a
// descriptor that would block.
__attribute__((noinline)) int write_rest(int descriptor, const char *data,
                                         std::size_t size, long written) {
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

// Copies a text of the size of most error texts and prefixes, 4 to 32
// bytes, as two overlapping moves of fixed size, and any other through
// memcpy: a call and memcpy's own choice of method saved on most reports.
inline void copy_text(char *to, const char *from, std::size_t size) {
  if (TAV_LIKELY(size >= 16 && size <= 32)) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8 && size < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    std::memcpy(to, from, size);
  }
}

// Writes every byte. Gives back 0, or the error that ended it.
inline int write_all(int descriptor, const char *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const long written = tav::kernel::write(descriptor, data, size);
  return written == static_cast<long>(size)
             ? 0
             : write_rest(descriptor, data, size, written);
}

// Writes under the stream's lock, as one call's output.
__attribute__((always_inline)) inline int
write_locked(_TAV_FILE *stream, const char *data, std::size_t size) {
  const bool took = tav::take_lock(stream->lock);
  const int error = write_all(stream->descriptor, data, size);
  if (took) {
    tav::release_lock(stream->lock);
  }
  return error;
}

// Whether the format from here on holds no conversion but those the
// library formats itself.
bool needs_no_formatter(const char *format) {
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      ++p;
      if (*p != 's' && *p != 'm' && *p != '%') {
        tav::format::Directive directive;
        p = tav::format::parse(p, directive);
        if (p == nullptr) {
          return false;
        }
        --p;
      }
    }
  }
  return true;
}

// Output gathered on the stack. It leaves in one write when it fits
// the buffer; output that outgrows it streams out under the stream's lock,
// held from the first piece to the last.
struct Output {
  _TAV_FILE *stream;
  // Bytes written before those now in the buffer, at most INT_MAX; past
  // that the output is too long to count.
  std::size_t sent;
  bool too_long;
  bool streaming;
  bool took_lock;
  int error;
  char buffer[kBufferSize];
};

void count(Output &output, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX) - output.sent) {
    output.too_long = true;
  } else {
    output.sent += size;
  }
}

void send(Output &output, const char *data, std::size_t size) {
  output.error = write_all(output.stream->descriptor, data, size);
  count(output, size);
}

// Takes a piece that does not fit what is left of the buffer, with *out
// the buffer's end of use. The first time, it makes sure that the rest of
// the format needs no formatter, so that nothing is written for output the
// formatter must make; then it takes the stream and starts streaming. Gives
// back false where the formatter must take over; otherwise output.error
// tells whether the output goes on.
__attribute__((noinline)) bool spill(Output &output, char *&out,
                                     const char *rest, const char *piece,
                                     std::size_t size) {
  if (!output.streaming) {
    if (!needs_no_formatter(rest)) {
      return false;
    }
    output.streaming = true;
    output.took_lock = tav::take_lock(output.stream->lock);
  }
  const auto used = static_cast<std::size_t>(out - output.buffer);
  if (used > 0) {
    send(output, output.buffer, used);
    out = output.buffer;
    if (output.error != 0) {
      return true;
    }
  }
  if (size >= kBufferSize) {
    // Copying a piece this large through the buffer would only cost more
    // write calls.
    send(output, piece, size);
  } else {
    std::memcpy(out, piece, size);
    out += size;
  }
  return true;
}

// The end of a streamed output: what is left in the buffer, the lock, the
// count.
__attribute__((noinline)) int finish_streaming(Output &output,
                                               const char *out) {
  const auto used = static_cast<std::size_t>(out - output.buffer);
  if (output.error == 0 && used > 0) {
    send(output, output.buffer, used);
  }
  if (output.took_lock) {
    tav::release_lock(output.stream->lock);
  }
  if (output.error != 0) {
    errno = output.error;
    return -1;
  }
  if (output.too_long) {
    // Written whole all the same: only the count is beyond an int.
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(output.sent);
}

// A %s argument, with "(null)" for a null pointer.
inline const char *or_null(const char *string) {
  return string != nullptr ? string : "(null)";
}

// Adds a piece to the output. Gives back false where the output stops:
// for the host's formatter, or (output.error set) for an error.
inline bool put(Output &output, char *&out, const char *rest, const char *piece,
                std::size_t size) {
  if (size <= static_cast<std::size_t>(output.buffer + kBufferSize - out)) {
    std::memcpy(out, piece, size);
    out += size;
    return true;
  }
  return spill(output, out, rest, piece, size) && output.error == 0;
}

// Adds count copies of a byte, as put does.
bool fill(Output &output, char *&out, const char *rest, char byte,
          std::size_t count) {
  char *const end = output.buffer + kBufferSize;
  while (count > 0) {
    // A full buffer goes out as spill sends it, with an empty piece.
    if (out == end &&
        (!spill(output, out, rest, out, 0) || output.error != 0)) {
      return false;
    }
    const std::size_t room =
        std::min(count, static_cast<std::size_t>(end - out));
    std::memset(out, byte, room);
    out += room;
    count -= room;
  }
  return true;
}

// A field of a conversion: its width in spaces before or after (left),
// a prefix (a sign, "0x"), zeros, and the digits or text.
struct Field {
  std::size_t width;
  bool left;
  const char *prefix;
  std::size_t prefix_size;
  std::size_t zeros;
  const char *body;
  std::size_t body_size;
};

bool put_field(Output &output, char *&out, const char *rest,
               const Field &field) {
  const std::size_t size = field.prefix_size + field.zeros + field.body_size;
  const std::size_t pad = field.width > size ? field.width - size : 0;
  return (field.left || fill(output, out, rest, ' ', pad)) &&
         put(output, out, rest, field.prefix, field.prefix_size) &&
         fill(output, out, rest, '0', field.zeros) &&
         put(output, out, rest, field.body, field.body_size) &&
         (!field.left || fill(output, out, rest, ' ', pad));
}

using tav::format::Length;

// An integer argument, widened: its magnitude and whether it is negative.
struct Integer {
  std::uintmax_t magnitude;
  bool negative;
};

// The types are those of the host: some of them are one type on one host
// and two on another, so the branches may be the same.
// NOLINTBEGIN(bugprone-branch-clone)
Integer signed_argument(va_list *args, Length length) {
  std::intmax_t value;
  switch (length) {
  case Length::kChar:
    // Cut to a signed char, as %hhd means.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
    value = static_cast<signed char>(va_arg(*args, int));
    break;
  case Length::kShort:
    value = static_cast<short>(va_arg(*args, int));
    break;
  case Length::kLong:
    value = va_arg(*args, long);
    break;
  case Length::kLongLong:
    value = va_arg(*args, long long);
    break;
  case Length::kMax:
    value = va_arg(*args, std::intmax_t);
    break;
  case Length::kSize:
    value = va_arg(*args, std::make_signed_t<std::size_t>);
    break;
  case Length::kPointerDifference:
    value = va_arg(*args, std::ptrdiff_t);
    break;
  default:
    value = va_arg(*args, int);
    break;
  }
  const auto bits = static_cast<std::uintmax_t>(value);
  return value < 0 ? Integer{0 - bits, true} : Integer{bits, false};
}

std::uintmax_t unsigned_argument(va_list *args, Length length) {
  switch (length) {
  case Length::kChar:
    return static_cast<unsigned char>(va_arg(*args, unsigned));
  case Length::kShort:
    return static_cast<unsigned short>(va_arg(*args, unsigned));
  case Length::kLong:
    return va_arg(*args, unsigned long);
  case Length::kLongLong:
    return va_arg(*args, unsigned long long);
  case Length::kMax:
    return va_arg(*args, std::uintmax_t);
  case Length::kSize:
    return va_arg(*args, std::size_t);
  case Length::kPointerDifference:
    return static_cast<std::make_unsigned_t<std::ptrdiff_t>>(
        va_arg(*args, std::ptrdiff_t));
  default:
    return va_arg(*args, unsigned);
  }
}
// NOLINTEND(bugprone-branch-clone)

// Writes the digits of a number backward from end, giving the first.
char *to_digits(std::uintmax_t value, char conversion, char *end) {
  if (conversion == 'o') {
    do {
      *--end = static_cast<char>('0' + (value & 7));
      value >>= 3;
    } while (value != 0);
  } else if (conversion == 'x' || conversion == 'X' || conversion == 'p') {
    const char *const set =
        conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
      *--end = set[value & 15];
      value >>= 4;
    } while (value != 0);
  } else {
    do {
      *--end = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  return end;
}

// The length of a text cut to a precision (negative: none).
std::size_t text_length(const char *text, int precision) {
  return precision < 0 ? std::strlen(text)
                       : strnlen(text, static_cast<std::size_t>(precision));
}

// A text, cut to the precision.
void text_field(Field &field, const tav::format::Directive &directive,
                const char *text) {
  field.body = text;
  field.body_size = text_length(text, directive.precision);
}

void string_field(Field &field, const tav::format::Directive &directive,
                  va_list *args) {
  const char *text = va_arg(*args, const char *);
  if (text == nullptr) {
    field.body = "(null)";
    field.body_size = tav::format::null_string_size(directive.precision);
  } else {
    text_field(field, directive, text);
  }
}

// Digits are written backward from digits_end.
void pointer_field(Field &field, char *digits_end, va_list *args) {
  const void *pointer = va_arg(*args, const void *);
  if (pointer == nullptr) {
    field.body = tav::format::kNullPointer;
    field.body_size = sizeof tav::format::kNullPointer - 1;
  } else {
    field.body =
        to_digits(reinterpret_cast<std::uintptr_t>(pointer), 'p', digits_end);
    field.body_size = static_cast<std::size_t>(digits_end - field.body);
    field.prefix = "0x";
    field.prefix_size = 2;
  }
}

// Digits are written backward from digits_end, and a sign or "0x" into
// prefix.
void integer_field(Field &field, char *digits_end, char *prefix,
                   const tav::format::Directive &directive, va_list *args) {
  const char conversion = directive.conversion;
  const bool is_signed = conversion == 'd' || conversion == 'i';
  const Integer number =
      is_signed ? signed_argument(args, directive.length)
                : Integer{unsigned_argument(args, directive.length), false};
  // A precision of 0 writes no digits for 0.
  field.body = number.magnitude == 0 && directive.precision == 0
                   ? digits_end
                   : to_digits(number.magnitude, conversion, digits_end);
  field.body_size = static_cast<std::size_t>(digits_end - field.body);
  const auto precision = static_cast<std::size_t>(directive.precision);
  if (directive.precision > 0 && precision > field.body_size) {
    field.zeros = precision - field.body_size;
  }
  // '#' makes an octal number start with 0, and a hexadecimal one other
  // than 0 with 0x.
  if (conversion == 'o' && directive.alternate && field.zeros == 0 &&
      (field.body_size == 0 || *field.body != '0')) {
    field.zeros = 1;
  }
  field.prefix = prefix;
  if (number.negative) {
    prefix[field.prefix_size++] = '-';
  } else if (is_signed && (directive.plus || directive.space)) {
    prefix[field.prefix_size++] = directive.plus ? '+' : ' ';
  } else if (conversion != 'o' && directive.alternate &&
             number.magnitude != 0) {
    prefix[field.prefix_size++] = '0';
    prefix[field.prefix_size++] = conversion;
  }
  // '0' pads with zeros after the prefix, unless there is a precision.
  const std::size_t size = field.prefix_size + field.zeros + field.body_size;
  if (directive.zero && !field.left && directive.precision < 0 &&
      field.width > size) {
    field.zeros += field.width - size;
  }
}

// One conversion the library formats itself (format/conversion.h), with its
// arguments, and for %m errno's text. Gives back false where the output
// stops, as put does.
__attribute__((noinline)) bool put_conversion(Output &output, char *&out,
                                              const char *rest,
                                              tav::format::Directive directive,
                                              va_list *args,
                                              const char *errno_text) {
  // A width from the argument list that is negative is a '-' flag; a
  // precision that is negative is none.
  Field field{static_cast<std::size_t>(directive.width),
              directive.left,
              "",
              0,
              0,
              "",
              0};
  if (directive.width_from_argument) {
    const int width = va_arg(*args, int);
    field.left = directive.left || width < 0;
    field.width = width < 0 ? 0 - static_cast<std::size_t>(width)
                            : static_cast<std::size_t>(width);
  }
  if (directive.precision_from_argument) {
    directive.precision = va_arg(*args, int);
  }
  // Room for the digits of any integer (octal the longest), or a
  // character, and for a sign or "0x".
  char digits[3 * sizeof(std::uintmax_t)];
  char *const digits_end = digits + sizeof digits;
  char prefix[2];
  switch (directive.conversion) {
  case 's':
    string_field(field, directive, args);
    break;
  case 'm':
    text_field(field, directive, errno_text);
    break;
  case 'c':
    digits[0] = static_cast<char>(va_arg(*args, int));
    field.body = digits;
    field.body_size = 1;
    break;
  case 'p':
    pointer_field(field, digits_end, args);
    break;
  default:
    integer_field(field, digits_end, prefix, directive, args);
    break;
  }
  return put_field(output, out, rest, field);
}

// What a piece of the walk comes to.
enum class Step { kGoOn, kStop, kToFormatter };

// A piece that does not fit what is left of the buffer (spill).
Step take(Output &output, char *&out, const char *rest, const char *piece,
          std::size_t size) {
  if (!spill(output, out, rest, piece, size)) {
    return Step::kToFormatter;
  }
  return output.error != 0 ? Step::kStop : Step::kGoOn;
}

// The conversion at p (after its '%'), other than %s, %m and %%: formatted
// by the library, with p left on its last byte, or left to the host's
// formatter.
__attribute__((noinline)) Step convert(Output &output, char *&out,
                                       const char *&p, va_list *args) {
  tav::format::Directive directive;
  const char *const next = tav::format::parse(p, directive);
  if (next == nullptr) {
    return Step::kToFormatter;
  }
  // %m: the text for errno as the call began, which nothing before here
  // has changed, looked up a frame above the conversion's, which a signal
  // handler's stack is short of.
  const char *const errno_text =
      directive.conversion == 'm' ? _TAV_strerror(errno) : nullptr;
  if (!put_conversion(output, out, next, directive, args, errno_text)) {
    return output.error != 0 ? Step::kStop : Step::kToFormatter;
  }
  p = next - 1;
  return Step::kGoOn;
}

inline int finish(Output &output, const char *out);

// The count of output written from the buffer, or -1 with errno set for
// the error that ended its write.
inline int sent_from_buffer(int error, std::size_t size) {
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(size);
}

// The length of a format that is plain text to its end, or -1 where a
// conversion (any '%') stands in it.
inline long plain_length(const char *text) {
  if (TAV_LIKELY(text[0] != '\0' && text[0] != '%' && text[1] == '\0')) {
    return 1; // a newline, a colon: found with no loop
  }
  long length = 0;
  for (; text[length] != '\0'; ++length) {
    if (text[length] == '%') {
      return -1;
    }
  }
  return length;
}

// The walk of the format from p on, for text, %s, %m and %% on the
// quickest path and the other conversions the library formats itself
// beside it. Any other conversion gives kNeedsFormatter before a byte is
// written.
__attribute__((always_inline)) inline int walk(Output &output, char *out,
                                               const char *p, va_list *args) {
  const char *const end = output.buffer + kBufferSize;
  for (; *p != '\0'; ++p) {
    const char *piece = p; // a literal byte, or the first of "%%"
    std::size_t size = 1;
    Step step;
    if (*p != '%' || *++p == '%') {
      if (out != end) {
        *out++ = *p;
        continue;
      }
      step = take(output, out, p + 1, piece, size);
    } else if (*p == 's' || *p == 'm') {
      // %m: the text for errno as the call began, which nothing before here
      // has changed.
      piece = *p == 's' ? or_null(va_arg(*args, const char *))
                        : _TAV_strerror(errno);
      size = std::strlen(piece);
      if (size <= static_cast<std::size_t>(end - out)) {
        copy_text(out, piece, size);
        out += size;
        continue;
      }
      step = take(output, out, p + 1, piece, size);
    } else {
      step = convert(output, out, p, args);
    }
    if (step == Step::kToFormatter) {
      return kNeedsFormatter;
    }
    if (step == Step::kStop) {
      break;
    }
  }
  return finish(output, out);
}

// The output of a call past its quick path: the text of a leading %s (or
// none) and the walk of the format from p on, in the caller's output, whose
// buffer the quick path would have used: one buffer on the stack, not two,
// for a signal handler's small stack.
__attribute__((noinline)) int write_walked(Output &output, _TAV_FILE *stream,
                                           const char *p, va_list *args,
                                           const char *text,
                                           std::size_t text_size) {
  // Output that outgrows the buffer takes the stream below the frames of
  // the walk and a conversion; a first call's work is done up here.
  tav::ready_to_take();
  output.stream = stream;
  output.sent = 0;
  output.too_long = false;
  output.streaming = false;
  output.took_lock = false;
  output.error = 0;

  char *out = output.buffer;
  if (text != nullptr) {
    if (text_size <= kBufferSize) {
      copy_text(out, text, text_size);
      out += text_size;
    } else {
      const Step step = take(output, out, p, text, text_size);
      if (step != Step::kGoOn) {
        return step == Step::kToFormatter ? kNeedsFormatter
                                          : finish(output, out);
      }
    }
  }
  return walk(output, out, p, args);
}

// The library's own formatting of a call: kNeedsFormatter, before a byte
// is written, for a conversion it leaves to the host's formatter. Inlined
// into each entry point, whose own list the arguments are then taken from
// directly rather than through a pointer.
__attribute__((always_inline)) inline int
write_own(_TAV_FILE *stream, const char *format, va_list *args) {
  // A format that starts with "%s", as both of a report's do and many a
  // line written after an error: the text first, and where plain text
  // alone follows, the write at once, with no walk.
  Output output; // The buffer is left unset: it is only read once written.
  if (TAV_UNLIKELY(format[0] != '%' || format[1] != 's')) {
    return write_walked(output, stream, format, args, nullptr, 0);
  }
  const char *const text = or_null(va_arg(*args, const char *));
  const std::size_t text_size = std::strlen(text);
  const char *const tail = format + 2;
  const long tail_length = plain_length(tail);
  if (TAV_UNLIKELY(tail_length < 0 ||
                   static_cast<std::size_t>(tail_length) > kBufferSize ||
                   text_size >
                       kBufferSize - static_cast<std::size_t>(tail_length))) {
    return write_walked(output, stream, tail, args, text, text_size);
  }
  const std::size_t size = text_size + static_cast<std::size_t>(tail_length);
  if (TAV_UNLIKELY(size == 0)) {
    return 0;
  }
  char *const buffer = output.buffer;
  if (TAV_LIKELY(tail_length == 1)) {
    buffer[text_size] = *tail; // a newline, a colon: no call for it
  } else {
    std::memcpy(buffer + text_size, tail,
                static_cast<std::size_t>(tail_length));
  }
  copy_text(buffer, text, text_size);
  return sent_from_buffer(write_locked(stream, buffer, size), size);
}

// The end of the walk: the output written, and its count.
inline int finish(Output &output, const char *out) {
  if (output.streaming) {
    return finish_streaming(output, out);
  }
  const auto size = static_cast<std::size_t>(out - output.buffer);
  if (size == 0) {
    return 0;
  }
  return sent_from_buffer(write_locked(output.stream, output.buffer, size),
                          size);
}

// The byte after the directive at p (after its '%') as a host's formatter
// reads one: flags, a width, a precision, numbered arguments, a length,
// then the conversion.
const char *directive_end(const char *p) {
  while (*p != '\0' && std::strchr("-+ #0'I123456789$*.", *p) != nullptr) {
    ++p;
  }
  while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) {
    ++p;
  }
  return *p != '\0' ? p + 1 : p;
}

// The format for the host's formatter with each %m that the library writes
// itself in its place: its text, padded and cut as the directive says,
// each '%' of it doubled. So %m is the library's text also in a call that
// the host formats, whatever the host's own %m would make. Made in two
// rounds, the size and then the bytes, into memory from malloc.
class OwnTexts {
public:
  OwnTexts(const char *format, int number) : format_(format), number_(number) {}

  // The format, which the caller frees; nullptr where there is no such %m
  // (one whose width or precision is an argument is the host's), the format
  // numbers its arguments, or no memory could be had: the host's formatter
  // then has the format as it stands.
  char *made() {
    if (!walk() || text_ == nullptr) {
      return nullptr;
    }
    result_ = static_cast<char *>(std::malloc(size_));
    if (result_ == nullptr || !walk()) {
      std::free(result_);
      return nullptr;
    }
    return result_;
  }

private:
  void put(char byte) {
    if (result_ != nullptr) {
      result_[size_] = byte;
    }
    ++size_;
  }

  void put_text(const tav::format::Directive &own) {
    if (text_ == nullptr) {
      text_ = _TAV_strerror(number_);
    }
    const std::size_t length = text_length(text_, own.precision);
    const auto width = static_cast<std::size_t>(own.width);
    const std::size_t pad = width > length ? width - length : 0;
    for (std::size_t i = 0; !own.left && i < pad; ++i) {
      put(' ');
    }
    for (std::size_t i = 0; i < length; ++i) {
      if (text_[i] == '%') {
        put('%');
      }
      put(text_[i]);
    }
    for (std::size_t i = 0; own.left && i < pad; ++i) {
      put(' ');
    }
  }

  // One round; false where the format is left as it stands.
  bool walk() {
    size_ = 0;
    for (const char *p = format_; *p != '\0';) {
      if (*p != '%') {
        put(*p++);
        continue;
      }
      const char *const directive = p;
      p = directive_end(p + 1);
      const auto length = static_cast<std::size_t>(p - directive);
      tav::format::Directive own;
      if (std::memchr(directive, '$', length) != nullptr) {
        return false;
      }
      if (p[-1] == 'm' && tav::format::parse(directive + 1, own) == p &&
          !own.width_from_argument && !own.precision_from_argument) {
        put_text(own);
      } else {
        for (std::size_t i = 0; i < length; ++i) {
          put(directive[i]);
        }
      }
      if (size_ > static_cast<std::size_t>(INT_MAX)) {
        // Past what the formatter can write: it says so itself.
        return false;
      }
    }
    put('\0');
    return true;
  }

  const char *format_;
  int number_;
  const char *text_ = nullptr;
  char *result_ = nullptr;
  std::size_t size_ = 0;
};

// The error of a formatter's call that failed. One that ends with errno as
// the call began set that number, or none at all: the call is made again
// from another number to tell which. A formatter that says nothing failed
// for the one reason left, output too long to count.
int formatter_error(int number, const char *format, va_list args) {
  const int error = errno;
  if (error != number || number == EOVERFLOW) {
    return error;
  }
  char buffer[64];
  errno = EOVERFLOW;
  return std::vsnprintf(buffer, sizeof buffer, format, args) < 0 ? errno
                                                                 : EOVERFLOW;
}

int write_formatted(_TAV_FILE *stream, const char *format, va_list args) {
  // errno as the call began, which the formatter's own %m, if any is left
  // to it, reports.
  const int number = errno;
  char *const own_texts = OwnTexts(format, number).made();
  const char *const host_format = own_texts != nullptr ? own_texts : format;
  char buffer[kBufferSize + 1]; // and the NUL that vsnprintf adds
  va_list again;
  va_list retry;
  va_copy(again, args);
  va_copy(retry, args);
  // Output longer than INT_MAX fails here, and nothing is written.
  errno = number;
  const int length = std::vsnprintf(buffer, sizeof buffer, host_format, args);
  int error = 0;
  if (length < 0) {
    error = formatter_error(number, host_format, retry);
  }
  va_end(retry);
  char *text = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof buffer) {
    // Output of any length is written whole, so a long one is formatted
    // again into memory of its size.
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    text = static_cast<char *>(std::malloc(size));
    if (text != nullptr) {
      errno = number;
      (void)std::vsnprintf(text, size, host_format, again);
    } else {
      error = ENOMEM;
    }
  }
  va_end(again);
  std::free(own_texts);
  if (error == 0) {
    error = write_locked(stream, text, static_cast<std::size_t>(length));
  }
  if (text != buffer) {
    std::free(text);
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return length;
}
} // namespace

namespace {
// The format again, for the C library's formatter, where the walk gave it
// up: from the first argument of `args`, which the walk has not used.
int write_formatted_keeping_errno(_TAV_FILE *stream, const char *format,
                                  va_list args) {
  // The formatter may touch errno on its way; a call that succeeds leaves
  // it as it found it.
  const int saved_errno = errno;
  const int result = write_formatted(stream, format, args);
  if (result >= 0) {
    errno = saved_errno;
  }
  return result;
}
} // namespace

int _TAV_vfprintf(_TAV_FILE *stream, const char *format, va_list args) {
  va_list walked;
  va_copy(walked, args);
  const int result = write_own(stream, format, &walked);
  va_end(walked);
  return TAV_LIKELY(result != kNeedsFormatter)
             ? result
             : write_formatted_keeping_errno(stream, format, args);
}

// Its own walk, not a call of _TAV_vfprintf: the list is started again for
// the formatter rather than copied, a cost of every call saved.
int _TAV_fprintf(_TAV_FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = write_own(stream, format, &args);
  va_end(args);
  if (TAV_UNLIKELY(result == kNeedsFormatter)) {
    va_start(args, format);
    result = write_formatted_keeping_errno(stream, format, args);
    va_end(args);
  }
  return result;
}
