#include <tav/string.h>

#include <cstdio>
#include <cstring>

namespace {
// Room for "Unknown error -2147483648".
constexpr int kUnknownTextSize = 32;
// Initial-exec keeps the access a plain offset from the thread pointer, with
// no call into the dynamic loader.
thread_local char unknown_text[kUnknownTextSize]
    __attribute__((tls_model("initial-exec")));

const char *host_text(int number) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
  // Static text, or null for a number the host does not know.
  return strerrordesc_np(number);
#else
  if (strerror_r(number, unknown_text, sizeof unknown_text) != 0) {
    return nullptr;
  }
  return unknown_text;
#endif
}
} // namespace

const char *_TAV_strerror(int number) {
  const char *text = host_text(number);
  if (text != nullptr) {
    return text;
  }
  (void)std::snprintf(unknown_text, sizeof unknown_text, "Unknown error %d",
                      number);
  return unknown_text;
}
