// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {
// Room for the longest text a C library gives, and for "Unknown error
// -2147483648".
constexpr int kTextSize = 256;
// Initial-exec keeps the access a plain offset from the thread pointer, with
// no call into the dynamic loader.
thread_local char text_buffer[kTextSize]
    __attribute__((tls_model("initial-exec")));

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32) &&          \
    !defined(TAV_USE_STRERROR_R)
// Static text, or null for a number the host does not know.
const char *host_text(int number) { return strerrordesc_np(number); }
#else
// strerror_r has two forms. The POSIX one returns 0 and fills the buffer, or
// an error number (older C libraries: -1 with errno) for a number it does
// not know; overloading on its result takes whichever the C library has.
[[maybe_unused]] const char *text_of(int result, const char *buffer) {
  return result == 0 ? buffer : nullptr;
}
// The GNU one returns the text, in the buffer or in static storage.
[[maybe_unused]] const char *text_of(const char *result,
                                     const char * /*buffer*/) {
  return result;
}

#if defined(TAV_POSIX_STRERROR_R)
// A test build on glibc, whose strerror_r in C++ is the GNU form: its POSIX
// form, under the name glibc gives it.
extern "C" int __xpg_strerror_r(int number, char *buffer, std::size_t size);
#define strerror_r __xpg_strerror_r
#endif

const char *host_text(int number) {
  const int saved = errno;
  const char *text =
      text_of(strerror_r(number, text_buffer, sizeof text_buffer), text_buffer);
  errno = saved;
  return text;
}
#endif
} // namespace

const char *_TAV_strerror(int number) {
  const char *text = host_text(number);
  if (text != nullptr) {
    return text;
  }
  (void)std::snprintf(text_buffer, sizeof text_buffer, "Unknown error %d",
                      number);
  return text_buffer;
}
