// The platform's way of naming files in directories, for the binding's search for a routine
// library: a file in a directory, whether a directory is named from the root, the program search
// list the environment gives (PATH) and a directory named from the user's home ("~/games").
#pragma once

#include <string>
#include <vector>

namespace zan::detail {

// `file` in the directory `dir`, with one separator between them.
std::string path_in(const std::string& dir, const std::string& file);
// Whether `dir` is named from the root rather than from the current directory.
bool is_absolute_path(const std::string& dir);
// The directories of the program search list, in order, without its empty entries (which
// stand for the current directory); none when the environment gives no list.
std::vector<std::string> search_path_directories();
// `dir` with a leading "~" taken for the user's home directory, as a shell takes it; as it is
// where it has none or no home directory is known.
std::string expand_home(const std::string& dir);

}  // namespace zan::detail
