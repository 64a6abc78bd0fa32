#!/usr/bin/env bash
# The zanlib.exe build identifier follows the layout part of the library's interface and nothing
# else. The same sources give the same identifier wherever they are built. A comment, or a
# routine's body, changed keeps it: a program built before binds the library rebuilt alone, and
# plays. A routine added or renamed keeps it too: zanplay built before binds and plays. A
# routine's signature changed keeps it, but adieu built before, which lists the routine it uses
# at its bind, is refused naming the routine. The table's layout, or a structure passed across,
# changed gives another identifier: the program built before is refused as another build.
set -euo pipefail
source_dir=$1
build=$2
cmake=$3
generator=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
id_of() { sed -n 's/^#define ZANLIB_BUILD_ID "\([0-9a-f]*\)"$/\1/p' "$1/generated/zan/zanlib_build.h"; }
jobs=${ZAN_JOBS:-4}
make_target() { "$cmake" --build "$work/build" -j "$jobs" --target "$@" >"$work/build.log" 2>&1 ||
  { tail -n 20 "$work/build.log"; fail "cannot build $*"; }; }
rebuild() { make_target zanlib_build_id; }
program=$work/build/bin/zanplay
# The program at the Banker's table, seed 1: a stake of 50 and no third card wins; no second game.
printf '50\rnn' >"$work/keys"
play() {
  (cd "$work" && TERM=xterm-256color script -qec "$program --pace 0 --seed 1 BACC" /dev/null \
    <"$work/keys")
}

original=$(id_of "$build")
[ -n "$original" ] || fail "no build identifier in $build"

mkdir "$work/src"
for part in CMakeLists.txt cmake include runtime tools zanlib adieu zanplay python man examples; do
  cp -r "$source_dir/$part" "$work/src/"
done
"$cmake" -S "$work/src" -B "$work/build" -G "$generator" -DZAN_TESTS=OFF >/dev/null
make_target zanplay zanlib adieu
[ "$(id_of "$work/build")" = "$original" ] || fail "the same sources elsewhere: $(id_of "$work/build"), not $original"
said=$(play) || fail "the program built here does not play: $said"
case $said in *"Credit: 1050"*) ;; *) fail "the program built here: $(printf '%s' "$said" | tail -c 300)" ;; esac
program_sum=$(sha256sum <"$program")

# FILE changed by the sed SCRIPT, and whether that makes ANOTHER build or the SAME; put back after.
change() {
  local file=$1 expected=$2 script=$3
  cp "$work/src/$file" "$work/saved"
  sed -i "$script" "$work/src/$file"
  ! cmp -s "$work/saved" "$work/src/$file" || fail "$file: '$script' changes nothing"
  rebuild
  local changed
  changed=$(id_of "$work/build")
  case $expected in
    another) [ "$changed" != "$original" ] || fail "$file: '$script' kept the identifier" ;;
    same) [ "$changed" = "$original" ] || fail "$file: '$script' changed the identifier" ;;
  esac
}
put_back() {
  cp "$work/saved" "$work/src/$1"
  rebuild
  [ "$(id_of "$work/build")" = "$original" ] || fail "$1 put back, the identifier is not"
}

for file in zanlib/bacc/game.cpp zanlib/table.cpp include/zan/zanlib.h include/zan/screen.h \
            zanplay/main.cpp; do
  change "$file" same '$a // one line more'
  put_back "$file"
done
change include/zan/zanlib.h same 's|^// Eight 16-bit words in the order|// Eight words of 16 bits, in the order|'
put_back include/zan/zanlib.h

# A routine's body mended and the library alone rebuilt: the program built before binds it and
# plays, and what it shows is the new library's.
change zanlib/bacc/game.cpp same 's/takes his cards and waddles out\./takes his cards and waddles away./'
make_target zanlib
[ "$(sha256sum <"$program")" = "$program_sum" ] || fail "the program was built again"
said=$(play) || fail "the program does not play with the library rebuilt: $said"
case $said in
  *"waddles away."*"Credit: 1050"*) ;;
  *) fail "with the library rebuilt: $(printf '%s' "$said" | tail -c 300)" ;;
esac
put_back zanlib/bacc/game.cpp

# played: the program built before plays with the library as it is now.
played() {
  local what=$1 said
  said=$(play) || fail "$what: the program built before does not play: $said"
  case $said in *"Credit: 1050"*) ;; *) fail "$what: $(printf '%s' "$said" | tail -c 300)" ;; esac
}
# refused WHAT STATUS TEXT COMMAND...: the program built before is refused at its start, saying
# TEXT (a message over several lines read as one).
refused() {
  local what=$1 want_status=$2 want=$3 status=0 said
  shift 3
  said=$("$@" 2>&1) || status=$?
  said=$(printf '%s' "$said" | tr '\n' ' ' | tr -s ' ')
  [ "$status" -eq "$want_status" ] || fail "$what: status $status, not $want_status: $said"
  case $said in *"$want"*) ;; *) fail "$what: $(printf '%s' "$said" | tail -c 300)" ;; esac
}

# A routine added, or one renamed, and the library alone rebuilt: zanplay built before binds it
# and plays.
change zanlib/table.cpp same 's|entry<&zan::MIN>("MIN"),|&\n    entry<\&zan::MIN>("MIN2"),|'
make_target zanlib
played "a routine added"
put_back zanlib/table.cpp
change zanlib/table.cpp same 's|("KEYS")|("KEYZ")|'
make_target zanlib
played "a routine renamed"
put_back zanlib/table.cpp

# A routine's signature changed (INT86 takes the extended registers) and the library alone
# rebuilt: adieu built before, which lists INT86 at its bind, is refused before it starts,
# naming the routine; zanplay, which does not call it, still plays.
change zanlib/table.cpp same 's|entry<&zan::INT86>("INT86")|entry<\&zan::INT86X>("INT86")|'
make_target zanlib
refused "a routine's signature changed" 1 \
  "zanlib.exe: routine INT86 is void(int16&,RegistersX&,RegistersX&), not void(int16&,Registers&,Registers&)" \
  sh -c "cd '$work' && exec setsid --wait '$work/build/bin/adieu' </dev/null"
played "a routine zanplay does not call changed"
put_back zanlib/table.cpp

# The layout changed: another identifier, and the program built before is refused as another
# build.
change include/zan/zanlib.h another 's|kTableAbi = 2;|kTableAbi = 3;|'
put_back include/zan/zanlib.h
change include/zan/zanlib.h another '0,/std::int16_t flags = 0;/s//&\n  std::int16_t spare = 0;/'
put_back include/zan/zanlib.h
change include/zan/screen.h another 's|^  bool known = false;|&\n  std::uint8_t blink = 0;|'
make_target zanlib
refused "a structure passed across changed" 1 "another build of the routine library" play
put_back include/zan/screen.h
echo "build identifier follows zanlib's interface"
