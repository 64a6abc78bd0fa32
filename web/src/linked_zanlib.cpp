// The binding in the browser: the routine library is linked into the page's program, so there is
// no file to find, load or check; the routines are still looked up in its table by name.
#include <string>

#include "zan/runtime.h"
#include "zan/zanlib.h"

extern "C" const zan::RoutineTable zan_routine_table;

namespace zan {

Library load_library(const std::string& path, std::string_view /*expected_build_id*/) {
  throw RuntimeError(path + ": cannot be loaded in a browser; the page has its routines linked in");
}

Library bind_library(std::string_view /*program*/, std::string_view /*file*/,
                     std::string_view /*expected_build_id*/) {
  return Library("zanlib", &zan_routine_table);
}

// Never missing here, so never asked for either.
Library bind_library(std::string_view program, std::string_view file,
                     std::string_view expected_build_id, WhenMissing /*missing*/) {
  return bind_library(program, file, expected_build_id);
}

}  // namespace zan
