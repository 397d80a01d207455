# SPDX-License-Identifier: MIT
# Makes OUT, a C header of the host's own names, from IN, the compiler's
# list of the macros its <errno.h> and <signal.h> define (-dM -E):
#   host_error_names:  every E... macro, as { "ENOENT", ENOENT };
#   host_signal_names: every SIG... signal, as { "SIGSEGV", SIGSEGV };
#   host_signal_codes: every code of a siginfo_t, as
#                      { "SEGV_MAPERR", SEGV_MAPERR, "SEGV" }.
# The values are left to the compiler of the program that includes it.
file(STRINGS ${IN} lines REGEX "^#define ")
set(errors "")
set(signals "")
set(codes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#define (E[A-Z0-9]+)[ \t]")
    string(APPEND errors "  {\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_1}},\n")
  elseif(line MATCHES "^#define (SIG[A-Z0-9][A-Z0-9_]*)[ \t]")
    # Not signals: the stack size, sigevent's kinds, and the real-time
    # range, which the tests take as the program runs.
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^(SIGSTKSZ|SIGRTMIN|SIGRTMAX|SIGEV_.*)$")
      string(APPEND signals "  {\"${name}\", ${name}},\n")
    endif()
  elseif(line MATCHES
         "^#define ((ILL|FPE|SEGV|BUS|TRAP|CLD|POLL|SYS|EMT|SI)_[A-Z0-9_]+)[ \t]")
    # SI_ names that are sizes, not codes, are glibc's own, with leading
    # underscores, and so not matched.
    string(APPEND codes
           "  {\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\"},\n")
  endif()
endforeach()
file(
  WRITE ${OUT}
  "/* Made by host_macros.cmake from the compiler's own preprocessor. */
struct host_name {
  const char *name;
  long value;
};
struct host_code {
  const char *name;
  long value;
  const char *kind;
};
static const struct host_name host_error_names[] = {
${errors}  {0, 0}};
static const struct host_name host_signal_names[] = {
${signals}  {0, 0}};
static const struct host_code host_signal_codes[] = {
${codes}  {0, 0, 0}};
")
