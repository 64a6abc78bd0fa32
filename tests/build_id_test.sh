#!/usr/bin/env bash
# The zanlib.exe build identifier: the same sources give the same identifier wherever they are
# built; a change to a routine's source or to the routine table gives another, and a change to
# a program that only uses the library gives none.
set -euo pipefail
source_dir=$1
build=$2
cmake=$3
generator=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
id_of() { sed -n 's/^#define ZANLIB_BUILD_ID "\([0-9a-f]*\)"$/\1/p' "$1/generated/zan/zanlib_build.h"; }
rebuild() { "$cmake" --build "$work/build" --target zanlib_build_id >/dev/null; }

original=$(id_of "$build")
[ -n "$original" ] || fail "no build identifier in $build"

mkdir "$work/src"
for part in CMakeLists.txt cmake include runtime tools zanlib adieu zanplay man; do
  cp -r "$source_dir/$part" "$work/src/"
done
"$cmake" -S "$work/src" -B "$work/build" -G "$generator" -DZAN_TESTS=OFF >/dev/null
rebuild
[ "$(id_of "$work/build")" = "$original" ] || fail "the same sources elsewhere: $(id_of "$work/build"), not $original"

# file, and whether a line added to it makes another build
for change in zanlib/bacc/game.cpp:another zanlib/table.cpp:another \
              include/zan/zanlib.h:another zanplay/main.cpp:same; do
  file=${change%%:*}
  cp "$work/src/$file" "$work/saved"
  echo "// one line more" >>"$work/src/$file"
  rebuild
  changed=$(id_of "$work/build")
  case ${change##*:} in
    another) [ "$changed" != "$original" ] || fail "$file changed, the identifier did not" ;;
    same) [ "$changed" = "$original" ] || fail "$file changed, and so did the identifier" ;;
  esac
  cp "$work/saved" "$work/src/$file"
  rebuild
  [ "$(id_of "$work/build")" = "$original" ] || fail "$file restored, the identifier is not"
done
# A routine in a new folder of its own is part of the library (and of its identifier) as soon as
# the folder is there.
mkdir "$work/src/zanlib/extra"
echo "void extra_routine() {}" >"$work/src/zanlib/extra/extra.cpp"
rebuild
[ "$(id_of "$work/build")" != "$original" ] || fail "a new routine folder is not part of the library"
rm -r "$work/src/zanlib/extra"
rebuild
[ "$(id_of "$work/build")" = "$original" ] || fail "the new folder removed, the identifier is not back"
echo "build identifier follows zanlib's sources"
