#!/usr/bin/env bash
# The Debian symbols file of a shared library (debian/PACKAGE.symbols) against the symbols the
# library exports:
#   symbols_check.sh record LIBRARY SYMBOLS_FILE VERSION   write SYMBOLS_FILE: every symbol
#       LIBRARY exports, the C++ ones demangled with (c++) tags, each with the version that first
#       had it (as the file already says, or VERSION for one it does not hold yet)
#   symbols_check.sh check LIBRARY SYMBOLS_FILE [RECORD_COMMAND]
#       fails when the file and the library's exports differ, either way
# The file's first lines (the soname's line and the Build-Depends-Package field) are kept as
# they are; a new file gets the package named by the soname (libfoo.so.1: libfoo1) and
# Build-Depends-Package: libfoo-dev. Only unversioned symbols (@Base) are handled, which is what
# a version script without a version node exports.
set -euo pipefail
mode=$1
library=$2
file=$3

soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] || { echo "$library has no soname"; exit 1; }

# Each exported symbol as the symbols file names it: `zan_bind@Base` or `(c++)"zan::X()@Base"`.
exported() {
  local names
  names=$(nm -D --defined-only "$library" | awk 'NF == 3 {print $3}' | LC_ALL=C sort -u)
  [ -n "$names" ] || { echo "$library exports nothing" >&2; return 1; }
  paste -d '\t' <(echo "$names") <(echo "$names" | c++filt) | awk -F '\t' '{
    if ($1 ~ /^_Z/) printf "(c++)\"%s@Base\"\n", $2; else printf "%s@Base\n", $1 }' |
    LC_ALL=C sort -u
}

# The file's symbol lines as NAME<TAB>VERSION.
recorded() {
  [ -f "$file" ] || return 0
  awk '/^ / {
    line = substr($0, 2); version = line; sub(/.* /, "", version); sub(/ [^ ]*$/, "", line)
    print line "\t" version }' "$file" | LC_ALL=C sort -u
}

case $mode in
  record)
    version=$4
    if [ -f "$file" ]; then
      header=$(grep -v '^ ' "$file")
    else
      package=$(echo "$soname" | sed 's/\.so\.\([0-9]*\)$/\1/')
      header="$soname $package #MINVER#
* Build-Depends-Package: $(echo "$soname" | sed 's/\.so\..*$//')-dev"
    fi
    old=$(recorded)
    {
      echo "$header"
      exported | while IFS= read -r name; do
        kept=$(awk -F '\t' -v n="$name" '$1 == n {print $2; exit}' <<<"$old")
        echo " $name ${kept:-$version}"
      done
    } >"$file.new"
    mv "$file.new" "$file"
    echo "recorded the symbols of $soname in $file"
    ;;
  check)
    record_command=${4:-"bash $0 record $library $file VERSION"}
    [ -f "$file" ] || { echo "no $file: make it with"; echo "  $record_command"; exit 1; }
    head -n 1 "$file" | grep -q "^$soname " || { echo "$file is not for $soname"; exit 1; }
    grep -qx '\* Build-Depends-Package: .*-dev' "$file" ||
      { echo "$file names no Build-Depends-Package"; exit 1; }
    difference=$(diff <(recorded | cut -f 1) <(exported) || true)
    if [ -n "$difference" ]; then
      echo "$file and the symbols $soname exports differ (< only in the file, > only exported)."
      echo "A symbol gone breaks programs: bring it back, or raise the soname's number. A symbol"
      echo "added is recorded with"
      echo "  $record_command"
      echo "$difference"
      exit 1
    fi
    echo "$file lists every symbol $soname exports"
    ;;
  *)
    echo "usage: symbols_check.sh record LIBRARY FILE VERSION | check LIBRARY FILE [COMMAND]" >&2
    exit 2
    ;;
esac
