#!/usr/bin/env bash
# ./zan and .ci/run on a machine they must not change: dpkg-query, id, apt-get, cmake and ctest
# are stand-ins that log each call, so every path shows what ./zan would do (packages missing,
# as root or not; zanplay built or not; a second run).
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/zan" "$work/zan"
mkdir -p "$work/.ci" "$work/fake"
cp "$source_dir/.ci/run" "$work/.ci/run"
mkdir -p "$work/web"
cp "$source_dir/web/package.json" "$source_dir/web/package-lock.json" "$work/web/"
log=$work/calls
missing=$work/missing  # the packages dpkg-query does not know, one a line

# Every package is installed but those listed in $missing.
cat >"$work/fake/dpkg-query" <<EOF
#!/usr/bin/env bash
pkg=\${!#}
if grep -qx "\$pkg" "$missing"; then
  echo "dpkg-query: no packages found matching \$pkg" >&2
  exit 1
fi
echo "install ok installed"
EOF
cat >"$work/fake/id" <<EOF
#!/usr/bin/env bash
echo "\$FAKE_UID"
EOF
# Installing takes the packages off the missing list.
cat >"$work/fake/apt-get" <<EOF
#!/usr/bin/env bash
echo "apt-get \$*" >>"$log"
if [ "\$1" = install ]; then
  for arg in "\$@"; do grep -vx -- "\$arg" "$missing" >"$missing.new" || true; mv "$missing.new" "$missing"; done
fi
EOF
# A build makes DIR/bin, and zanplay in it when FAKE_ZANPLAY is set.
cat >"$work/fake/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>"$log"
if [ "\$1" = --build ]; then
  [ -z "\${FAKE_BUILD_OUTPUT:-}" ] || printf '%s\n' "\$FAKE_BUILD_OUTPUT"
  mkdir -p "\$2/bin" "\$2/site"
  echo page >"\$2/site/index.html"
  if [ -n "\${FAKE_ZANPLAY:-}" ]; then
    printf '#!/bin/sh\necho "zanplay \$*"\n' >"\$2/bin/zanplay"
    chmod +x "\$2/bin/zanplay"
  fi
fi
EOF
# npm ci installs the packages of the lock file; emcmake hands the command to (fake) cmake.
cat >"$work/fake/npm" <<EOF
#!/usr/bin/env bash
echo "npm \$*" >>"$log"
mkdir -p node_modules && touch node_modules/.package-lock.json
EOF
cat >"$work/fake/emcmake" <<EOF
#!/usr/bin/env bash
echo "emcmake \$1" >>"$log"
exec "\$@"
EOF
cat >"$work/fake/ctest" <<EOF
#!/usr/bin/env bash
echo "ctest \$*" >>"$log"
EOF
# Packaging: dpkg-buildpackage leaves a package and the .changes naming it beside the source it
# builds; the check of the installed packages is a stand-in too.
cat >"$work/fake/dpkg-buildpackage" <<EOF
#!/usr/bin/env bash
echo "dpkg-buildpackage \$*" >>"$log"
touch ../zan_1.1_amd64.deb ../zan_1.1_amd64.changes
EOF
cat >"$work/fake/lintian" <<EOF
#!/usr/bin/env bash
echo "lintian \$*" >>"$log"
EOF
mkdir -p "$work/tests"
cat >"$work/tests/package_test.sh" <<EOF
#!/usr/bin/env bash
echo "package test \$*" >>"$log"
exit \${FAKE_PACKAGE_TEST_STATUS:-0}
EOF
cat >"$work/tests/multiarch_test.sh" <<EOF
#!/usr/bin/env bash
echo "multiarch test \$1" >>"$log"
EOF
chmod +x "$work"/fake/*
export PATH="$work/fake:$PATH"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs one case: "$@" from the work directory, status, standard output and error, and the log.
run() {
  : >"$log"
  status=0
  (cd "$work" && "$@") >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$log")
}

expect() {  # name, what was seen, what was expected
  [ "$2" = "$3" ] || fail "$1: got [$2], expected [$3]"
}

# Not root, two packages missing: the one line to run, and nothing done.
printf 'ninja-build\nlibvterm-dev\n' >"$missing"
FAKE_UID=1000 run ./zan test
expect "not root: status" "$status" 1
expect "not root: message" "$err" "zan: these Debian packages are missing; install them with:
  sudo apt-get update && sudo apt-get install -y ninja-build libvterm-dev"
expect "not root: nothing run" "$calls" ""

# Root: apt-get update, then the install of just those two, then the build.
FAKE_UID=0 run ./zan build
expect "root: status" "$status" 0
expect "root: calls" "$(echo "$calls" | sed 's/-j [0-9]*/-j N/')" \
  "apt-get update -qq
apt-get install -y -qq ninja-build libvterm-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j N"

# Run again: nothing left to install, the same build.
FAKE_UID=0 run ./zan build
expect "again: status" "$status" 0
expect "again: calls" "$(echo "$calls" | sed 's/-j [0-9]*/-j N/')" \
  "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j N"

# Before zanplay exists, play says so and ends with 1; once it is built, play starts it.
rm -rf "$work/build"
FAKE_UID=1000 run ./zan play --seed 3
expect "play without zanplay: status" "$status" 1
expect "play without zanplay: message" "$err" "zan: zanplay is not built yet: there is nothing to play"
FAKE_UID=1000 FAKE_ZANPLAY=1 run ./zan play --seed 3
expect "play: status" "$status" 0
expect "play: zanplay started with its arguments" "$out" "zanplay --seed 3"
# Play builds what it plays and no test; with nothing to build it says nothing of the build,
# and a step that had to run is shown.
expect "play: builds zanplay, adieu and zanlib.exe only" \
  "$(echo "$calls" | grep '^cmake --build' | sed 's/-j [0-9]*/-j N/')" \
  "cmake --build build -j N --target zanplay adieu zanlib"
FAKE_UID=1000 FAKE_ZANPLAY=1 FAKE_BUILD_OUTPUT=$'[0/2] Re-checking globbed directories...\nninja: no work to do.' \
  run ./zan play --seed 3
expect "play, nothing to build: only zanplay's output" "$out" "zanplay --seed 3"
FAKE_UID=1000 FAKE_ZANPLAY=1 FAKE_BUILD_OUTPUT=$'[0/2] Re-checking globbed directories...\n[1/1] Linking CXX executable bin/zanplay' \
  run ./zan play --seed 3
expect "play, a step to run: shown" "$out" "[1/1] Linking CXX executable bin/zanplay
zanplay --seed 3"

# CI runs ./zan test: the tests of build/, then of the sanitizer build.
FAKE_UID=1000 run .ci/run
expect "ci: status" "$status" 0
expect "ci: tests run" "$(echo "$calls" | grep '^ctest' | sed 's/-j [0-9]*/-j N/')" \
  "ctest --test-dir build --output-on-failure -j N --timeout 300
ctest --test-dir build-asan --output-on-failure -j N --timeout 300"
# Both builds of the tests treat every warning as an error.
expect "ci: builds configured" "$(echo "$calls" | grep '^cmake -S')" \
  "cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_WERROR=ON
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_SANITIZE=ON -DZAN_WERROR=ON"
expect "ci: packages built, checked and installed" \
  "$(echo "$calls" | grep -E '^(dpkg-buildpackage|lintian|multiarch test|package test)')" \
  "dpkg-buildpackage -us -uc
lintian -I -E --pedantic --fail-on error,warning,info,pedantic build-deb/zan_1.1_amd64.changes
multiarch test build-deb
package test build-deb"

# The page: its npm packages once (until the lock file changes), the emscripten build, the
# files written where asked.
rm -rf "$work/web/node_modules"
FAKE_UID=0 run ./zan web --out "$work/out-site"
expect "web: status" "$status" 0
expect "web: calls" "$(echo "$calls" | sed 's/-j [0-9]*/-j N/')" \
  "npm ci --no-audit --no-fund --loglevel=error
emcmake cmake
cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-web -j N"
expect "web: the page written" "$(cat "$work/out-site/index.html")" "page"
FAKE_UID=0 run ./zan web --out "$work/out-site"
expect "web again: no npm" "$(echo "$calls" | grep -c '^npm' || true)" 0
FAKE_UID=0 run ./zan web --out
expect "web --out without a directory: status" "$status" 1

# Not root, the browser missing: the one line to run names it.
printf 'chromium\n' >"$missing"
FAKE_UID=1000 run ./zan web
expect "web not root: status" "$status" 1
expect "web not root: message" "$err" "zan: these Debian packages are missing; install them with:
  sudo apt-get update && sudo apt-get install -y chromium"
: >"$missing"

# A machine where no Debian root can be made: the test says it was skipped, and the run passes.
FAKE_UID=0 FAKE_PACKAGE_TEST_STATUS=77 run ./zan package --check
expect "package check skipped: status" "$status" 0
expect "package check skipped: message" "$(echo "$err" | grep skipped)" \
  "zan: the installed-package test was skipped (no Debian root here)"
FAKE_UID=0 FAKE_PACKAGE_TEST_STATUS=1 run ./zan package --check
expect "package check failed: status" "$status" 1

# Fuzzing: every target at once, each to its own log, a line for each at the end; a finding
# fails the run and is named. Each stand-in target waits for the other to have started, which
# it sees only when they run side by side.
mkdir -p "$work/build-fuzz/fuzz"
for pair in "first second" "second first"; do
  read -r name other <<<"$pair"
  cat >"$work/build-fuzz/fuzz/${name}_fuzzer" <<EOF
#!/usr/bin/env bash
touch "$work/$name.started"
for _ in \$(seq 100); do [ -e "$work/$other.started" ] && break; sleep 0.1; done
[ -e "$work/$other.started" ] || { echo "$name ran alone"; exit 3; }
echo "$name \$*"
if [ "\${FAKE_FINDING:-}" = $name ]; then
  echo "fuzz/${name}_fuzzer.cpp:1: property broken: x"
  echo "  the cell shows y"
  echo "Test unit written to $work/build-fuzz/$name-crash-42"
  echo "stat::number_of_executed_units: 7"
  exit 77
fi
echo "stat::number_of_executed_units: 4242"
EOF
  chmod +x "$work/build-fuzz/fuzz/${name}_fuzzer"
done
rm -f "$work"/*.started
FAKE_UID=0 run ./zan fuzz 5
expect "fuzz: status" "$status" 0
expect "fuzz: the summary" "$(echo "$out" | sed 1d | sed '$d')" \
  "  first                    4242 runs  no finding
  second                   4242 runs  no finding"
expect "fuzz: each target to its own log" "$(head -n 1 "$work/build-fuzz/logs/second.log")" \
  "second -max_total_time=5 -print_final_stats=1 -artifact_prefix=$work/build-fuzz/second- $work/build-fuzz/corpus/second $work/fuzz/corpus/second"
expect "fuzz: the summary kept" "$(cat "$work/build-fuzz/logs/summary")" "$out"
rm -f "$work"/*.started
FAKE_UID=0 FAKE_FINDING=second run ./zan fuzz 5
expect "fuzz finding: status" "$status" 1
expect "fuzz finding: named" "$(echo "$out" | grep second)" \
  "  second                      7 runs  FINDING (status 77): the cell shows y; input $work/build-fuzz/second-crash-42"
expect "fuzz finding: the other still ran" "$(echo "$out" | grep first)" \
  "  first                    4242 runs  no finding"
FAKE_UID=0 run ./zan fuzz soon
expect "fuzz without a number: status" "$status" 1

[ "$failures" -eq 0 ] || exit 1
echo "./zan sets up, builds, plays and tests as it says"
