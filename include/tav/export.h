/* SPDX-License-Identifier: MIT */
/* Attributes shared by the public tav headers. */
#ifndef TAV_EXPORT_H
#define TAV_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
/* The library is built with hidden visibility; this marks its public names. */
#define TAV_API __attribute__((visibility("default")))
/* Lets the compiler check a caller's format string against its arguments. */
#define TAV_PRINTF_LIKE(format_index, first_arg_index)                         \
  __attribute__((format(printf, format_index, first_arg_index)))
/* Lets the compiler warn of a null pointer passed where none may be. */
#define TAV_NONNULL(...) __attribute__((nonnull(__VA_ARGS__)))
#else
#define TAV_API
#define TAV_PRINTF_LIKE(format_index, first_arg_index)
#define TAV_NONNULL(...)
#endif

#endif /* TAV_EXPORT_H */
