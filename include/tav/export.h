/* SPDX-License-Identifier: MIT */
/* Attributes shared by the public tav headers. */
#ifndef TAV_EXPORT_H
#define TAV_EXPORT_H

/* The library's public names: on Windows a DLL's exports as it is built and
   its imports in a program that uses it (a program that links the static
   library defines TAV_STATIC, as tav's CMake package and pkg-config file
   do for it); elsewhere the names that the library, built with hidden
   visibility, leaves visible. */
#if defined(_WIN32)
#if defined(TAV_BUILDING_DLL)
#define TAV_API __declspec(dllexport)
#elif defined(TAV_STATIC)
#define TAV_API
#else
#define TAV_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAV_API __attribute__((visibility("default")))
#else
#define TAV_API
#endif

/* Windows has two C runtimes, msvcrt.dll and the Universal C Runtime
   (ucrtbase.dll), each with its own errno and stderr, and a library built
   for one gives the wrong text to a program built for the other. So each
   object that includes these headers names the runtime it is compiled
   for (_UCRT, from the runtime's own headers), and only the library built
   for that runtime defines the name: against the other, the program fails
   to link, on an undefined reference to _TAV_built_for_ucrt or
   _TAV_built_for_msvcrt. */
#if defined(__MINGW32__)
#include <_mingw.h>
#if defined(_UCRT)
#define TAV_BUILT_FOR_RUNTIME _TAV_built_for_ucrt
#else
#define TAV_BUILT_FOR_RUNTIME _TAV_built_for_msvcrt
#endif
#ifdef __cplusplus
extern "C" {
#endif
TAV_API void TAV_BUILT_FOR_RUNTIME(void);
static void (*const _tav_runtime_reference)(void)
    __attribute__((used, unused)) = TAV_BUILT_FOR_RUNTIME;
#ifdef __cplusplus
}
#endif
#endif

#if defined(__GNUC__) && !defined(__clang__)
/* Lets the compiler check a caller's format string against its arguments:
   as the GNU formatter takes them, which is the library's on every host
   (on Windows, mingw-w64's own rather than the Microsoft runtime's). */
#define TAV_PRINTF_LIKE(format_index, first_arg_index)                         \
  __attribute__((format(gnu_printf, format_index, first_arg_index)))
#elif defined(__clang__)
#define TAV_PRINTF_LIKE(format_index, first_arg_index)                         \
  __attribute__((format(printf, format_index, first_arg_index)))
#else
#define TAV_PRINTF_LIKE(format_index, first_arg_index)
#endif

#if defined(__GNUC__) || defined(__clang__)
/* Lets the compiler warn of a null pointer passed as either of two
   parameters where none may be. Two named parameters rather than a
   variable list, which C89 and C++98 lack. */
#define TAV_NONNULL(first, second) __attribute__((nonnull(first, second)))
#else
#define TAV_NONNULL(first, second)
#endif

#if defined(__GNUC__) || defined(__clang__)
/* A call that never returns: it ends the process. */
#define TAV_NORETURN __attribute__((noreturn))
#else
#define TAV_NORETURN
#endif

#endif /* TAV_EXPORT_H */
