#!/usr/bin/env bash
# The Debian packages as a user gets them, in a fresh Debian 12 root (debootstrap
# --variant=minbase from the archive this machine's apt uses): the packages of the 1.0 release
# (built once from its tag, v1.0) installed first, then upgraded with apt-get to the ones given,
# then the tests of debian/tests/control run there as autopkgtest runs them: each test's
# dependencies installed, the source tree as the current directory, AUTOPKGTEST_TMP a scratch
# directory, a test failing on a status other than 0 (and, without allow-stderr, on anything
# said on standard error). The root, with the tools the tests need, is made once and kept
# outside the checkout (ZAN_ROOT_CACHE, /var/cache/zan/debian-12-root by default); each run
# installs into a throw-away layer over it. Exit 77 (skipped) when no root can be made here.
set -euo pipefail
# As root, the whole test runs in a mount namespace of its own: whatever it mounts goes with it.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZAN_PACKAGE_TEST_NAMESPACE:-}" ]; then
  exec env ZAN_PACKAGE_TEST_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
package_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZAN_ROOT_CACHE:-/var/cache/zan/debian-12-root}
tools=(cmake g++ gcc make pkgconf man-db python3 bsdutils)

skip() {
  echo "skipped: $*"
  exit 77
}

packages=(libzanrt1 zan libzanrt-dev)
debs=()
for p in "${packages[@]}"; do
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
# A root made before a tool was added to the list gets it once.
missing_tools=()
for tool in "${tools[@]}"; do
  in_root "$cache" dpkg-query -W -f='${db:Status-Abbrev}' "$tool" 2>/dev/null | grep -q '^ii' ||
    missing_tools+=("$tool")
done
if [ ${#missing_tools[@]} -gt 0 ]; then
  in_root "$cache" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends ${missing_tools[*]} && apt-get clean" \
      >/dev/null 2>&1 || skip "the root cannot install ${missing_tools[*]} from the archive"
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

# 1.0 first, as a user who had it installed, then the upgrade to these packages.
mkdir -p "$root/tmp/debs/old" "$root/tmp/debs/new"
cp "${debs[@]}" "$root/tmp/debs/new/"
status=0
old_dir=$(old_debs_for_release) || status=$?
case $status in
  0)
    old_files=()
    for deb in "$old_dir"/zan_*.deb "$old_dir"/zan-dev_*.deb; do
      cp "$deb" "$root/tmp/debs/old/"
      old_files+=("/tmp/debs/old/$(basename "$deb")")
    done
    apt_in_root "$run_dir/old.log" install -y -qq "${old_files[@]}" ||
      { echo "FAIL: apt-get cannot install 1.0"; exit 1; }
    [ "$(in_root "$root" dpkg-query -W -f='${Version}' zan)" = 1.0 ] || fail "1.0 is not installed"
    ;;
  1) echo "no $release to upgrade from (not a git checkout, or neither the tag nor $release_commit is in it): a fresh install only" ;;
  *) echo "FAIL: the $release packages cannot be built"; exit 1 ;;
esac
new_files=()
for deb in "${debs[@]}"; do new_files+=("/tmp/debs/new/$(basename "$deb")"); done
apt_in_root "$run_dir/install.log" install -y -qq "${new_files[@]}" ||
  { echo "FAIL: apt-get cannot install (or upgrade to) the packages"; exit 1; }
version=$(dpkg-deb -f "${debs[0]}" Version)
for p in "${packages[@]}"; do
  [ "$(in_root "$root" dpkg-query -W -f='${Version} ${db:Status-Abbrev}' "$p" 2>/dev/null)" = "$version ii " ] ||
    fail "$p is not installed at $version after the upgrade"
done
if [ "$status" -eq 0 ]; then
  in_root "$root" dpkg-query -W -f='${db:Status-Abbrev}' zan-dev 2>/dev/null | grep -q '^ii' &&
    fail "zan-dev 1.0 is still installed beside libzanrt-dev"
  [ ! -e "$root/usr/lib/$multiarch/zan/zanlib.exe" ] || fail "1.0's zanlib.exe was left behind"
fi

# The tests of debian/tests/control, as autopkgtest runs them.
mkdir -p "$root/tmp/src"
tar -C "$source_dir" -c --exclude='./build*' --exclude=./.git --exclude=./web/node_modules . |
  tar -x -C "$root/tmp/src"
control=$source_dir/debian/tests/control
# Each stanza as one line: its tests, its dependencies, its restrictions.
stanzas=$(awk '
  function flush() { if (tests != "") print tests "|" deps "|" restr; tests = deps = restr = ""; field = "" }
  /^#/ { next }
  /^[[:space:]]*$/ { flush(); next }
  /^Tests:/ { sub(/^Tests:[[:space:]]*/, ""); tests = $0; field = "t"; next }
  /^Depends:/ { sub(/^Depends:[[:space:]]*/, ""); deps = $0; field = "d"; next }
  /^Restrictions:/ { sub(/^Restrictions:[[:space:]]*/, ""); restr = $0; field = "r"; next }
  /^[[:space:]]/ { if (field == "d") deps = deps " " $0; else if (field == "t") tests = tests " " $0; next }
  { field = "" }
  END { flush() }' "$control")
[ -n "$stanzas" ] || fail "debian/tests/control holds no test"
while IFS='|' read -r tests deps restrictions; do
  extra=$(echo "$deps" | tr ',' '\n' | sed 's/([^)]*)//g; s/^[[:space:]]*//; s/[[:space:]]*$//' |
    grep -v -x -e '' -e '@' -e libzanrt1 -e zan -e libzanrt-dev || true)
  if [ -n "$extra" ]; then
    # shellcheck disable=SC2086  # one package a word
    apt_in_root "$run_dir/deps.log" install -y -qq --no-install-recommends $extra ||
      { fail "the dependencies of $tests cannot be installed: $extra"; continue; }
  fi
  for t in $tests; do
    rm -rf "$root/tmp/autopkgtest-tmp"
    mkdir -p "$root/tmp/autopkgtest-tmp"
    status=0
    in_root "$root" sh -c 'cd /tmp/src && AUTOPKGTEST_TMP=/tmp/autopkgtest-tmp exec "debian/tests/$1"' \
      sh "$t" >"$run_dir/$t.out" 2>"$run_dir/$t.err" || status=$?
    if [ "$status" -ne 0 ]; then
      fail "autopkgtest $t ended with $status: $(cat "$run_dir/$t.out" "$run_dir/$t.err" | tail -n 20)"
    elif [ -s "$run_dir/$t.err" ] && ! echo "$restrictions" | grep -qw allow-stderr; then
      fail "autopkgtest $t said on standard error: $(tail -n 20 "$run_dir/$t.err")"
    else
      echo "autopkgtest $t: PASS ($(tail -n 1 "$run_dir/$t.out"))"
    fi
  done
done <<<"$stanzas"

[ "$failures" -eq 0 ] || exit 1
echo "the packages upgrade from 1.0, install, play and build a game program in a fresh Debian 12 root"
