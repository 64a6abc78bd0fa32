#!/usr/bin/env bash
# The build's check that nothing under runtime/ but the platform layer and the terminal console
# calls the system (runtime/system_calls.cmake): it passes on runtime/ as it is, and on small
# trees of its own it fails on a POSIX header, a system call by its global name and a standard
# descriptor planted in the services, the tests' hooks, the console library and a console other
# than the terminal one, and lets the platform layer, the terminal console, comments and the
# project's own functions of the same names be.
set -euo pipefail
source_dir=$1
script=$source_dir/runtime/system_calls.cmake

check() { cmake -DRUNTIME_DIR="$1" -P "$script" >"$work/out" 2>&1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check "$source_dir/runtime" || { echo "FAIL: runtime/ as it is fails the check:"; cat "$work/out"; exit 1; }

tree=$work/runtime
mkdir -p "$tree/platform/posix" "$tree/console/terminal" "$tree/console/record" "$tree/testing"
printf '#include <unistd.h>\nint f() { return ::stat("x", nullptr) + STDERR_FILENO; }\n' \
  >"$tree/platform/posix/file_io.cpp"
printf '#include <termios.h>\n#include <sys/ioctl.h>\nvoid g() { ::ioctl(0, 0); ::write(1, "", 0); }\n' \
  >"$tree/console/terminal/terminal_console.cpp"
printf '%s\n' '#include <system_error>' '#include "file_io.h"' '// ::stat( and <unistd.h> in words' \
  'void h() { file.write("x"); detail::write_all(detail::standard_error(), "x"); std::rename("a", "b"); }' \
  >"$tree/files.cpp"
check "$tree" || { echo "FAIL: allowed code taken for offences:"; cat "$work/out"; exit 1; }

for planted in 'files.cpp:  if (::stat(path.c_str(), &st) != 0) return;' \
  'bind.cpp:  detail::write_all(STDERR_FILENO, text);' 'new_file.cpp:#include <sys/stat.h>' \
  'internal.h:  #  include <unistd.h>' 'testing/test_hooks.cpp:int fd = ::open("x", 0);' \
  'console/key_decoder.cpp:#include <langinfo.h>' \
  'console/record/recording_console.cpp:  const ssize_t n = ::pwrite(fd_, data, size, 0);'; do
  file=${planted%%:*}
  printf '%s\n' "${planted#*:}" >"$tree/$file"
  if check "$tree"; then
    echo "FAIL: the check misses ${planted#*:} in $file"
    exit 1
  fi
  grep -qF "$file" "$work/out" || { echo "FAIL: the check does not name $file:"; cat "$work/out"; exit 1; }
  rm "$tree/$file"
done
echo "nothing but the platform layer and the terminal console calls the system, and the check finds" \
  "a call planted in each place"
