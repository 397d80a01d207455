// SPDX-License-Identifier: MIT
// WASI gives the program its arguments through the host's calls: the last
// part of argv[0], read once into storage of the library's own (one
// thread, no signals), where the arguments fit it; none otherwise.
#include "program_name/program_name.h"

#include <cstddef>
#include <cstdint>

#include <wasi/api.h>

namespace tav {
namespace {
constexpr std::size_t kArgumentBytes = 4096;
// Each argument takes its NUL at least: as many as fit the bytes.
constexpr std::size_t kArguments = kArgumentBytes;
std::uint8_t *arguments[kArguments];
std::uint8_t argument_bytes[kArgumentBytes];
const char *short_name = nullptr;
const char *whole_name = "";

const char *read_short_name() {
  __wasi_size_t count = 0;
  __wasi_size_t size = 0;
  if (__wasi_args_sizes_get(&count, &size) != 0 || count == 0 ||
      count > kArguments || size > kArgumentBytes ||
      __wasi_args_get(arguments, argument_bytes) != 0) {
    return "";
  }
  const char *name = reinterpret_cast<const char *>(arguments[0]);
  whole_name = name;
  for (const char *p = name; *p != '\0'; ++p) {
    if (*p == '/') {
      name = p + 1;
    }
  }
  return name;
}
} // namespace

const char *host_program_name() {
  if (short_name == nullptr) {
    short_name = read_short_name();
  }
  return short_name;
}

const char *host_invocation_name() {
  (void)host_program_name();
  return whole_name;
}
} // namespace tav
