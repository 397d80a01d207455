#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a WASI program under Node's WASI, with a temporary folder preopened
# as /tmp (WASI gives a program no file it was not handed) and its exit
# status passed on.
#
#   wasi_run.sh PROGRAM [ARGUMENT...]
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
status=0
# The flag is for Node 18, which asks for it; later ones take it and need
# none.
node --no-warnings --experimental-wasi-unstable-preview1 \
  "$(dirname "$0")/wasi_run.mjs" "$folder" "$@" || status=$?
exit "$status"
