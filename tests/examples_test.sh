#!/usr/bin/env bash
# Every example of the README and the manual pages, taken from their sources here so that they
# cannot drift from what is tested: each game program is built with each way of building it that
# the same document gives, against `cmake --install` of this build, and run without a terminal,
# with a zanlib.exe of another build (it says so and ends with status 1, never aborts) and at the
# Banker's table in a pseudo-terminal; each command line of zanplay(6) is played there too.
set -euo pipefail
build=$1
# A build with the sanitizers: the examples are built with them too, or their run-time library
# would not come first in the loader's list.
extra_flags=${2:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
command -v script >/dev/null || { echo "script (util-linux) is missing"; exit 77; }

fail() { echo "$*"; exit 1; }
readme=$source_dir/README.md
zan3=$source_dir/man/zan.3
zanplay6=$source_dir/man/zanplay.6

# The text of a man page without its escapes, as it would be typed.
unescape() { sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/\\(dq/"/g'; }
# README: the fenced blocks of one language; the c++ command lines given in backquotes.
readme_block() { awk -v lang="$1" '$0 == "```" lang {inside = 1; next} /^```$/ {if (inside) exit} inside' "$readme"; }
readme_commands() { grep -o '`c++ [^`]*`' "$readme" | tr -d '`'; }
# zan(3): the program of EXAMPLES, the CMake lines and the pkg-config command of SYNOPSIS.
man_program() { awk '/^\.SH EXAMPLES/ {ex = 1} ex && /^\.EX/ {inside = 1; next} inside && /^\.EE/ {exit} inside' "$zan3" | unescape; }
man_cmake_lines() { awk '/^CMake:$/ {c = 1} c && /^\.nf$/ {inside = 1; next} inside && /^\.fi$/ {exit} inside' "$zan3" | unescape; }
man_commands() { awk '/^pkg-config:$/ {p = 1; next} p && /^\.B c\+\+ / {print; exit}' "$zan3" | sed 's/^\.B //' | unescape; }

# The examples' compiler, with this build's flags; PKG_CONFIG_PATH finds the installed zan.pc.
c++() { command c++ $extra_flags "$@"; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig

# build_with DIR COMMAND: the command run in DIR (which holds mygame.cpp) makes DIR/mygame; DIR
# in a command stands for the install prefix.
build_with() {
  local dir=$1 command=${2//DIR/$prefix}
  (cd "$dir" && eval "$command") >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; fail "$(basename "$dir"): cannot build with: $command"; }
  [ -x "$dir/mygame" ] || fail "$(basename "$dir"): $command made no mygame"
}
build_with_cmake() {
  local dir=$1
  cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$extra_flags" \
    >"$dir/build.log" 2>&1 && cmake --build "$dir/build" >>"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; fail "$(basename "$dir"): cannot build with its CMakeLists.txt"; }
  cp "$dir/build/mygame" "$dir/mygame"
}

examples=()
# new_example NAME PROGRAM: a directory holding the program as mygame.cpp.
new_example() {
  mkdir -p "$prefix/examples/$1"
  printf '%s\n' "$2" >"$prefix/examples/$1/mygame.cpp"
  grep -q 'int main' "$prefix/examples/$1/mygame.cpp" || fail "$1: no program in the document"
  examples+=("$1")
}

readme_program=$(readme_block cpp)
new_example readme-cmake "$readme_program"
readme_block cmake >"$prefix/examples/readme-cmake/CMakeLists.txt"
build_with_cmake "$prefix/examples/readme-cmake"
n=0
while IFS= read -r command; do
  n=$((n + 1))
  new_example "readme-command-$n" "$readme_program"
  build_with "$prefix/examples/readme-command-$n" "$command"
done < <(readme_commands)
[ "$n" -ge 2 ] || fail "the README gives $n command lines to build its program"

man_program_text=$(man_program)
new_example zan3-cmake "$man_program_text"
{
  echo "cmake_minimum_required(VERSION 3.20)"
  echo "project(mygame CXX)"
  man_cmake_lines | grep '^find_package'
  echo "add_executable(mygame mygame.cpp)"
  man_cmake_lines | grep -v '^find_package'
} >"$prefix/examples/zan3-cmake/CMakeLists.txt"
grep -q 'zan::zanrt' "$prefix/examples/zan3-cmake/CMakeLists.txt" || fail "zan(3) gives no CMake lines"
build_with_cmake "$prefix/examples/zan3-cmake"
new_example zan3-pkg-config "$man_program_text"
command=$(man_commands)
[ -n "$command" ] || fail "zan(3) gives no pkg-config command"
# The page's command leaves the run path out: the program then finds the installed libzanrt by
# LD_LIBRARY_PATH, as it would find one installed in the system's directories.
build_with "$prefix/examples/zan3-pkg-config" "$command"

mkdir "$prefix/game"
export LD_LIBRARY_PATH=$prefix/lib
# The installed zanlib.exe, wherever below lib/ the install puts it.
installed=$(find "$prefix/lib" -name zanlib.exe -print -quit)
[ -n "$installed" ] || fail "no zanlib.exe installed below $prefix/lib"
cp "$installed" "$prefix/zanlib.exe.installed"
printf '50\rnn' >"$prefix/game/keys"
for example in "${examples[@]}"; do
  program=$prefix/examples/$example/mygame
  # No terminal: the library is bound, the game cannot start, the credit is kept.
  status=0
  said=$(cd "$prefix/game" && setsid --wait "$program" </dev/null 2>"$prefix/err") || status=$?
  [ "$status" -eq 1 ] && [ "$said" = "You leave the Banker with 500." ] &&
    [ "$(cat "$prefix/err")" = "mygame: no terminal to run in" ] ||
    fail "$example without a terminal: status $status, said '$said', '$(cat "$prefix/err")'"
  # A library of another build: said, status 1, no abort.
  cp "$build/tests/fakes/fake_other_build.so" "$installed"
  status=0
  said=$(cd "$prefix/game" && setsid --wait "$program" </dev/null 2>"$prefix/err") || status=$?
  cp "$prefix/zanlib.exe.installed" "$installed"
  # Laid out in 80 columns: compared with its lines joined again.
  case $(sed -z 's/\n */ /g; s/ $//' "$prefix/err") in
    "mygame: $installed: another build of the routine library "*) ;;
    *) fail "$example with another build: status $status, '$(cat "$prefix/err")'" ;;
  esac
  [ "$status" -eq 1 ] && [ -z "$said" ] || fail "$example with another build: status $status, said '$said'"
  # At the table: a stake of 50, no third card, no second game.
  played=$(cd "$prefix/game" && TERM=xterm-256color script -qec "$program" /dev/null <keys) ||
    fail "$example at the table ended with $?"
  case $played in
    *"You leave the Banker with 450."* | *"You leave the Banker with 550."*) ;;
    *) fail "$example at the table: $(printf '%s' "$played" | tail -c 300 | cat -v)" ;;
  esac
done

# zanplay(6): each command line of EXAMPLES, at the Banker's table with the same keys.
n=0
while IFS= read -r command; do
  n=$((n + 1))
  played=$(cd "$prefix/game" && PATH=$prefix/bin:$PATH TERM=xterm-256color \
    script -qec "$command" /dev/null <keys) || fail "zanplay(6): $command ended with $?"
  case $played in
    *"Credit: "[0-9]*) ;;
    *) fail "zanplay(6): $command: $(printf '%s' "$played" | tail -c 300 | cat -v)" ;;
  esac
done < <(awk '/^\.SH EXAMPLES/ {ex = 1; next} ex && /^\.SH/ {exit} ex && /^\.B zanplay / {sub(/^\.B /, ""); print}' "$zanplay6" | unescape)
[ "$n" -ge 1 ] || fail "zanplay(6) gives no command line in EXAMPLES"
echo "every example of the README and the manual pages builds and runs"
