// SPDX-License-Identifier: MIT
#include "format/by_host.h"

#include <tav/string.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/conversion.h"
#include "format/field.h"
#include "format/walk.h"

namespace tav::format {

namespace {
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
    if (!walk() || !found_) {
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
  const char *text_of_number() {
    found_ = true;
    if (text_ == nullptr) {
      text_ = _TAV_strerror(number_);
    }
    return text_;
  }

  // %#m: the name, or the number in decimal where it has none.
  const char *name() {
    found_ = true;
    return errno_name(number_, number_digits_);
  }

  void put(char byte) {
    if (result_ != nullptr) {
      result_[size_] = byte;
    }
    ++size_;
  }

  void put_text(const Directive &own) {
    const char *text = own.alternate ? name() : text_of_number();
    const std::size_t length = text_length(text, own.precision);
    const auto width = static_cast<std::size_t>(own.width);
    const std::size_t pad = width > length ? width - length : 0;
    for (std::size_t i = 0; !own.left && i < pad; ++i) {
      put(' ');
    }
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] == '%') {
        put('%');
      }
      put(text[i]);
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
      Directive own;
      if (std::memchr(directive, '$', length) != nullptr) {
        return false;
      }
      if (p[-1] == 'm' && parse(directive + 1, own) == p &&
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
  char number_digits_[kIntSize + 1] = {};
  bool found_ = false;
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

} // namespace

ByHost::ByHost(const char *format, int number)
    : format_(format), number_(number),
      own_texts_(OwnTexts(format, number).made()) {}

ByHost::~ByHost() { std::free(own_texts_); }

int ByHost::format(char *buffer, std::size_t size, va_list args, int &error) {
  const char *const host_format = own_texts_ != nullptr ? own_texts_ : format_;
  va_list retry;
  va_copy(retry, args);
  errno = number_;
  // musl refuses a size past INT_MAX (EOVERFLOW), where glibc takes it:
  // the host's output is never longer than INT_MAX anyway, and a size
  // past it is given as INT_MAX on every host.
  const std::size_t room = std::min(size, static_cast<std::size_t>(INT_MAX));
  const int length = std::vsnprintf(buffer, room, host_format, args);
  if (length < 0) {
    error = formatter_error(number_, host_format, retry);
  }
  va_end(retry);
  return length;
}

int ByHost::format_whole(char *buffer, std::size_t size, va_list args,
                         char *&text, int &error) {
  va_list again;
  va_copy(again, args);
  const int length = format(buffer, size, args, error);
  text = buffer;
  if (length >= 0 && static_cast<std::size_t>(length) >= size) {
    const std::size_t whole = static_cast<std::size_t>(length) + 1;
    char *const memory = static_cast<char *>(std::malloc(whole));
    if (memory != nullptr) {
      text = memory;
      (void)format(text, whole, again, error);
    } else {
      error = ENOMEM;
    }
  }
  va_end(again);
  return length;
}

int format_by_host(char *buffer, std::size_t size, const char *format,
                   va_list args) {
  const int saved_errno = errno;
  int error = 0;
  const int length =
      ByHost(format, saved_errno).format(buffer, size, args, error);
  errno = length < 0 ? error : saved_errno;
  return length;
}

} // namespace tav::format
