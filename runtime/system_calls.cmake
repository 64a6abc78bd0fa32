# cmake -DRUNTIME_DIR=DIR -P system_calls.cmake: fails when a file under DIR outside the platform
# layer (platform/) and the terminal console (console/terminal/, its modes and signals) calls the
# system itself: includes a POSIX header (<unistd.h>, <fcntl.h>, <sys/...>, ...), calls a system
# call by its global name (::stat(, ::open(, ...) or names a standard descriptor
# (STDERR_FILENO). The services, the console library and the other consoles reach the system
# through the contract of platform/*.h only.
if(NOT IS_DIRECTORY "${RUNTIME_DIR}/platform")
  message(FATAL_ERROR "no platform folder under RUNTIME_DIR (${RUNTIME_DIR})")
endif()
set(headers unistd fcntl poll termios dirent dlfcn signal pthread locale langinfo pwd grp spawn
  pty utmp link elf glob fnmatch wordexp syslog semaphore mqueue netdb)
list(JOIN headers "|" header_names)
set(header_pattern "^[ \t]*#[ \t]*include[ \t]*<((${header_names})\\.h|sys/[^>]*|arpa/[^>]*|netinet/[^>]*)>")
set(calls stat lstat fstat fstatat open openat creat read write pread pwrite close fsync fdatasync
  unlink unlinkat rename renameat link linkat symlink readlink mkdir rmdir mkfifo chmod fchmod
  chown fchown fcntl ioctl poll select dup dup2 dup3 pipe pipe2 isatty ttyname access faccessat
  getcwd chdir dlopen dlsym dlclose dladdr mmap munmap memfd_create newlocale uselocale freelocale
  nl_langinfo nl_langinfo_l fork vfork execv execve execvp posix_spawn posix_spawnp waitpid kill
  raise sigaction sigprocmask signal alarm getpid getppid getuid geteuid umask flock lockf
  truncate ftruncate realpath opendir fdopendir readdir closedir tcgetattr tcsetattr
  clock_gettime nanosleep usleep sleep getrandom)
list(JOIN calls "|" call_names)
set(call_pattern "(^|[^A-Za-z0-9_])::(${call_names})[ \t]*\\(|(^|[^A-Za-z0-9_])STD(IN|OUT|ERR)_FILENO([^A-Za-z0-9_]|$)")

file(GLOB_RECURSE files "${RUNTIME_DIR}/*.cpp" "${RUNTIME_DIR}/*.h")
set(offences "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown "${RUNTIME_DIR}" "${file}")
  if(shown MATCHES "^(platform|console/terminal)/")
    continue()
  endif()
  file(STRINGS "${file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${header_pattern}")
      string(APPEND offences "\n  ${shown}: ${line}")
      continue()
    endif()
    # What follows // is a comment.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${call_pattern}")
      string(STRIP "${line}" stripped)
      string(APPEND offences "\n  ${shown}: ${stripped}")
    endif()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "the system is called outside the platform layer and the terminal "
    "console; put the call behind runtime/platform/*.h:${offences}")
endif()
