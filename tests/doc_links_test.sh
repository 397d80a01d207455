#!/bin/sh
# SPDX-License-Identifier: MIT
# Every relative link in the README, CONTRIBUTING, CHANGELOG and docs/
# points to a file that exists (and, with an anchor, to a heading there), and
# every manual page the README names is in man/.
set -eu
source_dir=$1
status=0
fail() {
  echo "$*"
  status=1
}

# The anchor a heading gets: lower case, blanks as hyphens, no punctuation
# but hyphens and underscores.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

for document in "$source_dir/README.md" "$source_dir"/docs/*.md \
  "$source_dir/CONTRIBUTING.md" "$source_dir/CHANGELOG.md"; do
  [ -f "$document" ] || continue
  folder=$(dirname "$document")
  # Links outside code spans and blocks: [text](target).
  links=$(awk '/^```/ { code = !code; next } !code' "$document" |
    sed 's/`[^`]*`//g' | grep -o '\](\([^)]*\))' | sed 's/^](\(.*\))$/\1/' || true)
  for link in $links; do
    case $link in
    http://* | https://* | mailto:*) continue ;;
    esac
    path=${link%%#*}
    anchor=
    case $link in *'#'*) anchor=${link#*#} ;; esac
    target=$document
    [ -n "$path" ] && target=$folder/$path
    if [ ! -e "$target" ]; then
      fail "${document#"$source_dir"/}: $link: no such file"
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -qx "$anchor"; then
      fail "${document#"$source_dir"/}: $link: no such heading"
    fi
  done
done

# Manual pages named as name(section) in the README.
pages=$(grep -o '`[_A-Za-z][_A-Za-z0-9]*([0-9])`' "$source_dir/README.md" |
  tr -d '`' | sort -u)
[ -n "$pages" ] || fail "README.md names no manual page"
for page in $pages; do
  name=${page%(*}
  section=${page#*(}
  section=${section%)}
  [ -f "$source_dir/man/man$section/$name.$section" ] ||
    fail "README.md: $page: no man/man$section/$name.$section"
done

[ "$status" = 0 ] && echo "links and manual pages: all found"
exit "$status"
