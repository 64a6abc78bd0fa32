// Writing a file that must not exist yet: the data files zanplay gives a directory that has none.
#pragma once

#include <string_view>

namespace zanplay {

// When nothing is named `name` in the current directory (not even a broken link), writes `bytes`
// to it and returns true; otherwise leaves what is there and returns false. The file appears
// whole or not at all: a private temporary file, synced, then linked into place, so that it never
// replaces a file that appeared meanwhile (atomic_file.h, create_if_absent). Throws
// zan::RuntimeError naming the file, `purpose`, the step and the reason; and "NAME: not a regular
// file" where the name is a FIFO, a device or a socket, which the programs refuse to read.
bool create_new_file(std::string_view name, std::string_view bytes, std::string_view purpose);

}  // namespace zanplay
