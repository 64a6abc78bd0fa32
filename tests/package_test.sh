#!/usr/bin/env bash
# The Debian packages as a new user gets them: installed with apt-get in a fresh Debian 12 root
# (debootstrap --variant=minbase from the archive this machine's apt uses), then zanplay's
# version, a game at the Banker's table in a pseudo-terminal, the manual page, and the README's
# game program built against zan-dev with CMake and with pkg-config, bound to the installed
# zanlib.exe. The root, with the tools to build a game program, is made once and kept outside
# the checkout (ZAN_ROOT_CACHE, /var/cache/zan/debian-12-root by default); each run installs
# into a throw-away layer over it. Exit 77 (skipped) when no root can be made here.
set -euo pipefail
# As root, the whole test runs in a mount namespace of its own: whatever it mounts goes with it.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZAN_PACKAGE_TEST_NAMESPACE:-}" ]; then
  exec env ZAN_PACKAGE_TEST_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
package_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZAN_ROOT_CACHE:-/var/cache/zan/debian-12-root}
tools=(cmake g++ make pkgconf man-db)

skip() {
  echo "skipped: $*"
  exit 77
}

debs=("$package_dir"/zan_*.deb "$package_dir"/zan-dev_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || { echo "no package $deb"; exit 1; }; done

# The suites and archives this machine's apt reads for Debian 12, main only.
archive_lines() {
  apt-cache policy 2>/dev/null | awk '
    $2 ~ /^https?:\/\// && $3 ~ /^bookworm[^\/]*\/main$/ && !seen[$2 " " $3]++ {
      split($3, suite, "/"); print "deb " $2 " " suite[1] " main"
    }'
}

make_root() {
  [ "$(id -u)" -eq 0 ] || skip "making a Debian root needs root"
  command -v debootstrap >/dev/null || skip "debootstrap is not installed"
  local lines mirror work
  lines=$(archive_lines)
  mirror=$(echo "$lines" | awk '$3 == "bookworm" {print $2; exit}')
  [ -n "$mirror" ] || skip "this machine's apt reads no Debian 12 archive"
  mkdir -p "$(dirname "$cache")"
  work=$(mktemp -d "$cache.new.XXXXXX")
  echo "making a Debian 12 root from $mirror in $cache (once; about two minutes)" >&2
  if ! debootstrap --variant=minbase bookworm "$work" "$mirror" >"$work.log" 2>&1; then
    tail -n 5 "$work.log"
    rm -rf "$work" "$work.log"
    skip "debootstrap cannot make a root from $mirror"
  fi
  echo "$lines" >"$work/etc/apt/sources.list"
  cp /etc/resolv.conf "$work/etc/resolv.conf"
  if ! in_root "$work" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends ${tools[*]} && apt-get clean" \
        >"$work.log" 2>&1; then
    tail -n 5 "$work.log"
    rm -rf "$work" "$work.log"
    skip "the root cannot install ${tools[*]} from the archive"
  fi
  rm -f "$work.log"
  rm -rf "$cache"
  mv "$work" "$cache"
}

# Runs a command in the root, with /proc and /dev, in a mount namespace of its own: the mounts
# go when it ends, however it ends.
in_root() {
  local root=$1
  shift
  unshare --mount --propagation private --fork sh -c '
    root=$1; shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/root \
        TERM=xterm LANG=C.UTF-8 "$@"' sh "$root" "$@"
}

[ -f "$cache/etc/debian_version" ] || make_root
[ "$(id -u)" -eq 0 ] || skip "installing into a Debian root needs root"

# Each run installs into a fresh copy: a writable layer over the cached root where the kernel
# allows it, a plain copy elsewhere.
run_dir=$(mktemp -d)
cleanup() {
  umount "$run_dir/root" 2>/dev/null || true
  rm -rf "$run_dir"
}
trap cleanup EXIT
mkdir -p "$run_dir/upper" "$run_dir/work" "$run_dir/root"
if ! mount -t overlay overlay \
    -o "lowerdir=$cache,upperdir=$run_dir/upper,workdir=$run_dir/work" "$run_dir/root" 2>/dev/null; then
  cp -a "$cache/." "$run_dir/root"
fi
root=$run_dir/root

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p "$root/tmp/debs" "$root/tmp/mygame" "$root/tmp/game"
cp "${debs[@]}" "$root/tmp/debs/"
if ! in_root "$root" sh -c 'cd /tmp/debs && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq ./zan_*.deb ./zan-dev_*.deb' >"$run_dir/install.log" 2>&1; then
  cat "$run_dir/install.log"
  echo "FAIL: apt-get cannot install the packages"
  exit 1
fi

version=$(in_root "$root" dpkg-query -W -f='${Version}' zan)
build_id=$(sed -n 's/^#define ZANLIB_BUILD_ID "\(.*\)"$/\1/p' "$root/usr/include/zan/zanlib_build.h")
[ -n "$build_id" ] || fail "zan-dev holds no build identifier"
said=$(in_root "$root" zanplay --version) || fail "zanplay --version ended with $?"
[ "$said" = "zanplay $version (zanlib.exe build $build_id)" ] || fail "zanplay --version: $said"
said=$(in_root "$root" adieu --version) || fail "adieu --version ended with $?"
[ "$said" = "adieu $version (zanlib.exe build $build_id)" ] || fail "adieu --version: $said"
[ "$(in_root "$root" man -w zanplay)" = /usr/share/man/man6/zanplay.6.gz ] ||
  fail "man -w zanplay: $(in_root "$root" man -w zanplay 2>&1)"
[ "$(in_root "$root" man -w 3 zan)" = /usr/share/man/man3/zan.3.gz ] || fail "man -w 3 zan"

# A game in the terminal, in a directory that holds a stray zanlib.exe: the installed one is
# the one bound. Seed 1 deals a game won with two cards: a stake of 50, no third card, no
# second game.
cp "$root/bin/true" "$root/tmp/game/zanlib.exe"
printf '50\rnn' >"$root/tmp/game/keys"
game=$(in_root "$root" sh -c 'cd /tmp/game &&
  script -qec "zanplay --pace 0 --seed 1 BACC" /dev/null <keys') || fail "the game ended with $?"
case "$game" in
  *"Credit: 1050"*) ;;
  *) fail "the game at the Banker's table: $(printf '%s' "$game" | tail -c 400 | cat -v)" ;;
esac

# The README's game program and its CMakeLists.txt, built against the installed zan-dev.
awk '/^```cpp$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$source_dir/README.md" \
  >"$root/tmp/mygame/mygame.cpp"
awk '/^```cmake$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$source_dir/README.md" \
  >"$root/tmp/mygame/CMakeLists.txt"
[ -s "$root/tmp/mygame/CMakeLists.txt" ] || fail "the README has no CMakeLists.txt"
if in_root "$root" sh -c 'cd /tmp/mygame && cmake -S . -B build >/dev/null &&
      cmake --build build >/dev/null' >"$run_dir/cmake.log" 2>&1; then
  printf '50\rnn' >"$root/tmp/game/keys"
  played=$(in_root "$root" sh -c 'cd /tmp/game &&
    script -qec /tmp/mygame/build/mygame /dev/null <keys') || fail "mygame ended with $?"
  case "$played" in
    *"You leave the Banker with 450."* | *"You leave the Banker with 550."*) ;;
    *) fail "mygame at the Banker's table: $(printf '%s' "$played" | tail -c 400 | cat -v)" ;;
  esac
else
  cat "$run_dir/cmake.log"
  fail "the README's game program does not build with find_package"
fi
# With pkg-config, and no terminal: bound, it says so and keeps its credit.
if in_root "$root" sh -c 'cd /tmp/mygame &&
      c++ -std=c++20 mygame.cpp $(pkg-config --cflags --libs zan) -o mygame-pc' \
      >"$run_dir/pc.log" 2>&1; then
  status=0
  said=$(in_root "$root" sh -c 'cd /tmp/game && setsid --wait /tmp/mygame/mygame-pc </dev/null 2>&1') ||
    status=$?
  [ "$status" -eq 1 ] || fail "mygame-pc without a terminal ended with $status"
  [ "$said" = $'mygame: no terminal to run in\nYou leave the Banker with 500.' ] ||
    fail "mygame-pc without a terminal: $said"
else
  cat "$run_dir/pc.log"
  fail "the README's game program does not build with pkg-config"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the packages install, play and build a game program in a fresh Debian 12 root"
