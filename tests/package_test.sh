#!/usr/bin/env bash
# The Debian packages as a user gets them, in a fresh Debian 12 root (debootstrap
# --variant=minbase from the archive this machine's apt uses): the packages of the 1.0 release
# (built once from its tag, v1.0) installed first from a local apt repository (file:, made with
# dpkg-scanpackages), then the packages given added to it and the root upgraded with apt-get
# dist-upgrade, as a user's apt upgrades; then Debian's own autopkgtest runs the tests of
# debian/tests/control in the root (autopkgtest --no-built-binaries SOURCE -- null), every test
# to pass. The root, with the tools the tests need, is made once and kept outside the checkout
# (ZAN_ROOT_CACHE, /var/cache/zan/debian-12-root by default); each run installs into a
# throw-away layer over it. Exit 77 (skipped) when no root can be made here.
set -euo pipefail
# As root, the whole test runs in a mount namespace of its own: whatever it mounts goes with it.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZAN_PACKAGE_TEST_NAMESPACE:-}" ]; then
  exec env ZAN_PACKAGE_TEST_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
package_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZAN_ROOT_CACHE:-/var/cache/zan/debian-12-root}
tools=(cmake g++ gcc make pkgconf man-db python3 bsdutils autopkgtest)

skip() {
  echo "skipped: $*"
  exit 77
}

packages=(libzanrt1 zan libzanrt-dev zan-dev)
debs=()
for p in "${packages[@]}" python3-zan; do
  deb=$(ls "$package_dir/${p}_"*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "no package $p in $package_dir"; exit 1; }
  debs+=("$deb")
done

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
# go when it ends, however it ends. The PATH is root's as Debian sets it, without /usr/games.
in_root() {
  local root=$1
  shift
  unshare --mount --propagation private --fork sh -c '
    root=$1; shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        TERM=xterm LANG=C.UTF-8 "$@"' sh "$root" "$@"
}

[ -f "$cache/etc/debian_version" ] || make_root
[ "$(id -u)" -eq 0 ] || skip "installing into a Debian root needs root"
# A root made before a tool was added to the list gets it once.
missing_tools=()
for tool in "${tools[@]}"; do
  in_root "$cache" dpkg-query -W -f='${db:Status-Abbrev}' "$tool" 2>/dev/null | grep -q '^ii' ||
    missing_tools+=("$tool")
done
if [ ${#missing_tools[@]} -gt 0 ]; then
  in_root "$cache" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends ${missing_tools[*]} && apt-get clean" \
      >/dev/null 2>&1 || { echo "FAIL: the root cannot install ${missing_tools[*]} from the archive"; exit 1; }
fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# The 1.0 release's packages, built once from its tag (the commit it names where the tag was
# not fetched) and kept beside the root.
release=v1.0
release_commit=c414185
old_debs_for_release() {
  local rev dir work
  rev=$(git -C "$source_dir" rev-parse -q --verify "$release^{commit}" 2>/dev/null ||
    git -C "$source_dir" rev-parse -q --verify "$release_commit^{commit}" 2>/dev/null) || return 1
  dir=$(dirname "$cache")/zan-$release-$rev
  if [ ! -f "$dir/done" ]; then
    echo "building the $release packages from $rev in $dir (once)" >&2
    rm -rf "$dir"
    work=$dir/src
    mkdir -p "$work"
    git -C "$source_dir" archive "$rev" | tar -x -C "$work"
    if ! (cd "$work" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc) \
        >"$dir/build.log" 2>&1; then
      tail -n 20 "$dir/build.log" >&2
      return 2
    fi
    rm -rf "$work"
    touch "$dir/done"
  fi
  echo "$dir"
}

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

apt_in_root() {  # log, then the apt-get arguments
  local log=$1
  shift
  if ! in_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$log" 2>&1; then
    cat "$log"
    return 1
  fi
}

# The local repository the root's apt reads (file:/srv/zan), made again from the packages in it.
repo=$root/srv/zan
mkdir -p "$repo"
echo "deb [trusted=yes] file:/srv/zan ./" >"$root/etc/apt/sources.list.d/zan.list"
command -v dpkg-scanpackages >/dev/null || { echo "FAIL: dpkg-scanpackages (dpkg-dev) is missing"; exit 1; }
publish() {  # the .deb files to add
  cp "$@" "$repo/"
  (cd "$repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
  # Only the local repository's index is read again: the archive's, read when the root was
  # made, still holds the packages the tests install from it.
  apt_in_root "$run_dir/update.log" update -o Dir::Etc::sourcelist=sources.list.d/zan.list \
    -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0
}

# 1.0 first, as a user who had it installed, then the upgrade to these packages.
status=0
old_dir=$(old_debs_for_release) || status=$?
case $status in
  0)
    publish "$old_dir"/zan_*.deb "$old_dir"/zan-dev_*.deb ||
      { echo "FAIL: apt cannot read the repository of 1.0"; exit 1; }
    apt_in_root "$run_dir/old.log" install -y -qq zan zan-dev ||
      { echo "FAIL: apt-get cannot install 1.0"; exit 1; }
    [ "$(in_root "$root" dpkg-query -W -f='${Version}' zan)" = 1.0 ] || fail "1.0 is not installed"
    ;;
  1) echo "no $release to upgrade from (not a git checkout, or neither the tag nor $release_commit is in it): a fresh install only" ;;
  *) echo "FAIL: the $release packages cannot be built"; exit 1 ;;
esac
publish "${debs[@]}" || { echo "FAIL: apt cannot read the repository with the new packages"; exit 1; }
if [ "$status" -eq 0 ]; then
  apt_in_root "$run_dir/upgrade.log" dist-upgrade -y -qq ||
    { echo "FAIL: apt-get dist-upgrade from 1.0 fails"; exit 1; }
else
  apt_in_root "$run_dir/install.log" install -y -qq "${packages[@]}" ||
    { echo "FAIL: apt-get cannot install the packages"; exit 1; }
fi
version=$(dpkg-deb -f "${debs[0]}" Version)
python_deb=${debs[-1]}
for p in "${packages[@]}"; do
  [ "$(in_root "$root" dpkg-query -W -f='${Version} ${db:Status-Abbrev}' "$p" 2>/dev/null)" = "$version ii " ] ||
    fail "$p is not installed at $version after the upgrade"
done
# apt knows zanlib.exe's interface: libzanrt1 provides zanlib-interface-N, N the first eight
# digits of the build identifier the installed headers give, and the games depend on it.
build_id=$(sed -n 's/^#define ZANLIB_BUILD_ID "\([0-9a-f]*\)"$/\1/p' \
  "$root/usr/include/$multiarch/zan/zanlib_build.h" 2>/dev/null || true)
interface=zanlib-interface-${build_id:0:8}
[ -n "$build_id" ] || fail "no build identifier in /usr/include/$multiarch/zan/zanlib_build.h"
in_root "$root" dpkg-query -W -f='${Provides}' libzanrt1 | grep -qw -- "$interface" ||
  fail "libzanrt1 does not provide $interface"
in_root "$root" dpkg-query -W -f='${Depends}' zan | grep -qw -- "$interface" ||
  fail "zan does not depend on $interface"
if [ "$status" -eq 0 ]; then
  [ ! -e "$root/usr/lib/$multiarch/zan/zanlib.exe" ] || fail "1.0's zanlib.exe was left behind"
  [ -f "$root/usr/include/zan/zan.h" ] || fail "the upgrade from 1.0 left no development files"
fi

# The tests of debian/tests/control, run by Debian's autopkgtest on the installed packages, in
# the root itself (the null testbed), from a copy of the source.
mkdir -p "$root/tmp/src"
tar -C "$source_dir" -c --anchored --exclude='./build*' --exclude=./.git \
  --exclude=./web/node_modules . | tar -x -C "$root/tmp/src"
status=0
in_root "$root" autopkgtest --no-built-binaries --output-dir /tmp/autopkgtest-out /tmp/src -- null \
  >"$run_dir/autopkgtest.log" 2>&1 || status=$?
summary=$root/tmp/autopkgtest-out/summary
if [ "$status" -ne 0 ]; then
  tail -n 40 "$run_dir/autopkgtest.log"
  fail "autopkgtest ended with $status (2: a test skipped, 4: a test failed, 8: no test, 12 or 16: the testbed failed)"
fi
[ -s "$summary" ] || fail "autopkgtest left no summary"
[ ! -s "$summary" ] || sed 's/^/autopkgtest: /' "$summary"
tests=$(awk '!/^[[:space:]]*#/ && sub(/^Tests:[[:space:]]*/, "") {print}' "$source_dir/debian/tests/control" |
  tr ',' ' ')
for t in $tests; do
  grep -qE "^$t +PASS" "$summary" 2>/dev/null || fail "autopkgtest did not pass $t"
done

# The Python module with libzanrt1 alone beside it: the games and the development files (the
# headers) purged, python3-zan installed through apt, the example binds the installed
# zanlib.exe and plays its stake; a copy of the module with another layout is refused at the
# bind as another build.
[ "$(dpkg-deb -f "$python_deb" Package)" = python3-zan ] || fail "$python_deb is not python3-zan"
dpkg-deb -f "$python_deb" Depends | grep -qw -- "$interface" || fail "python3-zan does not depend on $interface"
if apt_in_root "$run_dir/purge.log" purge -y -qq zan libzanrt-dev zan-dev &&
    apt_in_root "$run_dir/python.log" install -y -qq python3-zan; then
  installed=$(in_root "$root" dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' 'libzanrt*' 'zan*' 'python3-zan' 2>/dev/null |
    awk '$2 == "ii" {sub(/:.*/, "", $1); print $1}' | sort | tr '\n' ' ' || true)
  [ "$installed" = "libzanrt1 python3-zan " ] || fail "beside python3-zan are installed: $installed"
  [ ! -e "$root/usr/include/zan" ] && [ ! -e "$root/usr/include/$multiarch/zan" ] ||
    fail "the headers are still installed"
  mkdir -p "$root/tmp/python-game"
  said=$(in_root "$root" sh -c 'cd /tmp/python-game && python3 /tmp/src/examples/bacc.py 7' 2>&1) ||
    fail "the Python example with python3-zan alone: $said"
  grep -qxE 'Credit: (450|550)' <<<"$said" || fail "the Python example with python3-zan alone said: $said"
  python3 "$source_dir/tests/python_other_layout.py" "$root/usr/lib/python3/dist-packages" "$root/tmp/other" ||
    fail "no module of another layout can be made from the installed one"
  status=0
  said=$(in_root "$root" sh -c 'cd /tmp/python-game && PYTHONPATH=/tmp/other python3 /tmp/src/examples/bacc.py 7' 2>&1) ||
    status=$?
  [ "$status" -eq 1 ] && grep -q '^bacc.py: /usr/lib/.*/zanlib.exe: another build' <<<"$said" ||
    fail "a python3-zan of another layout: $status, $said"
else
  fail "apt-get cannot leave libzanrt1 and python3-zan alone installed"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the packages upgrade from 1.0 through apt, install, play and build a game program in a fresh Debian 12 root; python3-zan plays without the headers"
