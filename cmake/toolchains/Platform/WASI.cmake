# SPDX-License-Identifier: MIT
# WebAssembly with WASI: static programs, .wasm files, no shared objects.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
