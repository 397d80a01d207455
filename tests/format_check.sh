#!/bin/sh
# SPDX-License-Identifier: MIT
# The header declares _TAV_fprintf as printf-like, with a stream and a format
# that may not be null, so that a caller's mistake is a compile-time warning:
# a sound call compiles clean under -Werror (C99's conversions among them,
# which the library's formatter takes on every host), and each mistake
# fails with the warning that names it.
set -eu
compiler=$1
include_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

compile() { # body of main
  printf '#include <stddef.h>\n#include <stdint.h>\n#include <tav/stdio.h>\nint main(void) { %s return 0; }\n' "$1" \
    >"$work/call.c"
  "$compiler" -std=c99 -fsyntax-only -Wformat -Wnonnull -Werror=format \
    -Werror=nonnull -I "$include_dir" "$work/call.c" >"$work/log" 2>&1
}

if ! compile '_TAV_fprintf(&_TAV_stderr_, "%s:%d %zu %lld %jd\n", "x", 1, (size_t)2, 3LL, (intmax_t)4);'; then
  echo "a sound call does not compile:"
  cat "$work/log"
  exit 1
fi

mistake() { # warning, call
  if compile "$2"; then
    echo "compiled without a warning: $2"
    status=1
  elif ! grep -qE "W(error=)?$1" "$work/log"; then
    echo "failed for another reason than -W$1: $2"
    cat "$work/log"
    status=1
  fi
}
mistake format '_TAV_fprintf(&_TAV_stderr_, "%s\n", 42);'
mistake format '_TAV_fprintf(&_TAV_stderr_, "%zu\n", "x");'
mistake nonnull '_TAV_fprintf((_TAV_FILE *)0, "x");'
mistake nonnull '_TAV_fprintf(&_TAV_stderr_, (const char *)0);'

[ "$status" = 0 ] && echo "format mistakes and null arguments are caught at compile time"
exit "$status"
