#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the built Windows library. A DLL is named for the interface's
# version (libtav-VERSION.dll) and exports exactly the public names,
# its import library gives the functions as code and the stream as
# data, and it imports nothing but the system's DLLs and the C runtime (no
# libgcc_s, no libwinpthread, no libstdc++). A static library defines the
# public names and no other name outside the library's own namespace (but
# for the compiler's references to data), and calls nothing of winpthreads,
# not even through libgcc's thread-local variables.
#
#   check_windows_library.sh OBJDUMP VERSION LIBRARY [IMPORT_LIBRARY]
set -eu
objdump=$1
version=$2
library=$3
import_library=${4:-}
# The nm of the same binutils, beside objdump or on the path as it is.
nm=$(basename "$objdump" | sed 's/objdump$/nm/')
case $objdump in
*/*) nm=$(dirname "$objdump")/$nm ;;
esac
status=0
public="_TAV_fprintf
_TAV_perror
_TAV_stderr_
_TAV_strerror
_TAV_version_number
_TAV_vfprintf
__errno"

if [ -z "$import_library" ]; then
  defined=$("$nm" --defined-only --extern-only "$library" |
    awk 'NF == 3 { print $3 }' |
    grep -v -e '^_ZN3tav' -e '^\.refptr\.' |
    sort -u)
  if [ "$defined" != "$public" ]; then
    echo "the static library defines more or less than its public names:"
    echo "$defined"
    status=1
  fi
  threads=$("$nm" --undefined-only "$library" |
    grep -e ' U pthread_' -e ' U __emutls_' | sort -u || true)
  if [ -n "$threads" ]; then
    echo "the static library needs winpthreads:"
    echo "$threads"
    status=1
  fi
  [ "$status" -eq 0 ] && echo "static library: the public names alone"
  exit "$status"
fi

if [ "$(basename "$library")" != "libtav-$version.dll" ]; then
  echo "the DLL is not named for the interface's version $version: $library"
  status=1
fi
if ! "$nm" "$import_library" | grep -q " I libtav_$(echo "$version" | tr . _)_dll_iname$"; then
  echo "the import library does not name libtav-$version.dll"
  status=1
fi

exports=$("$objdump" -p "$library" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$exports" != "$public" ]; then
  echo "exports other than the public names:"
  echo "$exports"
  status=1
fi

code=$("$nm" "$import_library" | awk '$2 == "T" { print $3 }' | sort -u)
if [ "$code" != "$(echo "$public" | grep -v _TAV_stderr_)" ]; then
  echo "the import library's functions are not the public ones:"
  echo "$code"
  status=1
fi
if ! "$nm" "$import_library" | grep -q ' I __imp__TAV_stderr_$'; then
  echo "the import library does not give the stream as data"
  status=1
fi

imports=$("$objdump" -p "$library" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  tr 'A-Z' 'a-z' | sort)
allowed="api-ms-win-core-synch-l1-2-0.dll
kernel32.dll
msvcrt.dll"
if [ "$imports" != "$allowed" ]; then
  echo "imports other than the system's and the C runtime's:"
  echo "$imports"
  status=1
fi

[ "$status" -eq 0 ] && echo "DLL: the public names, the system's DLLs alone"
exit "$status"
