#!/bin/sh
# Checks the built shared library: it needs only the C library at run time,
# exports exactly its public names, each as a strong symbol, and its stream
# object has the size that programs linked against it hold copies of.
set -eu
library=$1
status=0

needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$needed" != "libc.so.6" ]; then
  echo "needs more than the C library:"
  echo "$needed"
  status=1
fi

exported=$(nm -D --defined-only "$library" | awk '{print $2, $3}' | sort -k2)
expected="T _TAV_fprintf
T _TAV_perror
D _TAV_stderr_
T _TAV_strerror
T __errno"
if [ "$exported" != "$expected" ]; then
  echo "exports differ from the public names:"
  echo "$exported"
  status=1
fi

stream_size=$(readelf --dyn-syms -W "$library" |
  awk '$8 ~ /^_TAV_stderr_(@|$)/ { print $3 }')
if [ "$stream_size" != 128 ]; then
  echo "_TAV_stderr_ is ${stream_size:-missing} bytes, not 128"
  status=1
fi

[ "$status" = 0 ] && echo "library: dependencies and exports as expected"
exit "$status"
