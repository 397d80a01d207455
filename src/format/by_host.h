// SPDX-License-Identifier: MIT
// A call formatted by the host's formatter (vsnprintf), where the walk
// (walk.h) leaves it: with %m the library's own text, and the formatter's
// errors as they are. Not async-signal-safe: the host's formatter is not,
// and the format with the library's texts in it is made in memory from
// malloc.
#ifndef TAV_SRC_FORMAT_BY_HOST_H
#define TAV_SRC_FORMAT_BY_HOST_H

#include <cstdarg>
#include <cstddef>

namespace tav::format {

class ByHost {
public:
  // number: errno as the call began, whose text %m is.
  ByHost(const char *format, int number);
  ~ByHost();
  ByHost(const ByHost &) = delete;
  ByHost &operator=(const ByHost &) = delete;

  // The output into buffer, as vsnprintf makes it: the length of the whole
  // output, or -1 with error set. May be called again with another list.
  int format(char *buffer, std::size_t size, va_list args, int &error);

  // The whole output: in `buffer` where it fits, else formatted again into
  // memory from malloc, which the caller frees where `text` is not
  // `buffer`. Gives its length, or -1 with error set (ENOMEM where no
  // memory could be had).
  int format_whole(char *buffer, std::size_t size, va_list args, char *&text,
                   int &error);

private:
  const char *format_;
  int number_;
  char *own_texts_;
};

// The output of a whole call into a caller's buffer, as vsnprintf gives it,
// with errno as it was where the call succeeds.
int format_by_host(char *buffer, std::size_t size, const char *format,
                   va_list args);

} // namespace tav::format

#endif // TAV_SRC_FORMAT_BY_HOST_H
