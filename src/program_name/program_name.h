// SPDX-License-Identifier: MIT
// The host's own short name for the program, which the error-message
// family (tav/err.h) writes ahead of each line where the program has set
// none: read without allocation, and never null (empty where the host
// gives none). invocation.cpp on glibc and musl, windows.cpp, wasi.cpp.
#ifndef TAV_SRC_PROGRAM_NAME_PROGRAM_NAME_H
#define TAV_SRC_PROGRAM_NAME_PROGRAM_NAME_H

namespace tav {
const char *host_program_name();
// The host's name for the program as it was started ("./tool"), as GNU's
// program_invocation_name gives it; the short name where the host keeps
// no other. Never null.
const char *host_invocation_name();

// The name the family writes: the program's own where it set one
// (progname.cpp), else the host's. _TAV_getprogname's, called within the
// library without the lookup an exported name takes.
const char *program_name();
// The name GNU's forms write: the program's own where it set one, else the
// host's invocation name.
const char *invocation_name();

// The bytes that end a folder in a path: '\\' as well as '/' on Windows.
#if defined(_WIN32)
constexpr char kFolderEnds[] = "/\\";
#else
constexpr char kFolderEnds[] = "/";
#endif
} // namespace tav

#endif // TAV_SRC_PROGRAM_NAME_PROGRAM_NAME_H
