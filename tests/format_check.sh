#!/bin/sh
# The header declares _TAV_fprintf as printf-like, so that a caller's format
# mistake is a compile-time warning: a sound call compiles clean under
# -Werror=format, and a call whose argument does not match its format fails.
set -eu
compiler=$1
include_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compile() { # body of main
  printf '#include <tav/stdio.h>\nint main(void) { %s return 0; }\n' "$1" \
    >"$work/call.c"
  "$compiler" -std=c99 -fsyntax-only -Wformat -Werror=format \
    -I "$include_dir" "$work/call.c" >"$work/log" 2>&1
}

if ! compile '_TAV_fprintf(&_TAV_stderr_, "%s:%d\n", "x", 1);'; then
  echo "a sound call does not compile:"
  cat "$work/log"
  exit 1
fi
if compile '_TAV_fprintf(&_TAV_stderr_, "%s\n", 42);'; then
  echo "a format mistake compiled without a warning"
  exit 1
fi
if ! grep -qE 'W(error=)?format' "$work/log"; then
  echo "the mistake failed for another reason:"
  cat "$work/log"
  exit 1
fi
echo "format mistakes are caught at compile time"
