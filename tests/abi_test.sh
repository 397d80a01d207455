#!/bin/sh
# SPDX-License-Identifier: MIT
# Compares the built shared library with the description of its soname's
# ABI kept in abi/: any change that a program built against the release
# could see fails (an exported name, its symbol version, the soname, the
# size or layout of a type a program holds), and so does a soname with no
# description. CONTRIBUTING says how to renew it with a new soname.
#
#   abi_test.sh LIBRARY SOURCE_DIR SOVERSION
set -eu
library=$1
source=$2
baseline=$source/abi/libtav.so.$3.abi
headers=$source/include/tav

if [ ! -f "$baseline" ]; then
  echo "no ABI description for libtav.so.$3 in abi/: a new soname needs one"
  echo "(abidw --headers-dir include/tav --drop-undefined-syms"
  echo " --no-corpus-path --no-comp-dir-path --out-file $baseline LIBRARY)"
  exit 1
fi
status=0
abidiff --no-corpus-path --headers-dir1 "$headers" --headers-dir2 "$headers" \
  --suppressions "$source/abi/c_library_types.suppr" \
  "$baseline" "$library" || status=$?
if [ "$status" != 0 ]; then
  echo "libtav.so differs from the ABI of libtav.so.$3 (abidiff: $status)"
  exit 1
fi
echo "the ABI of libtav.so.$3, as released"
