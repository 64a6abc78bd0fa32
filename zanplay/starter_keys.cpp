// Writing the starter KEYS.ZAN: ten lines of commands an adventurer types all the time, in the
// key file's layout (each text, then CR LF).
#include "starter_keys.h"

#include <string>
#include <string_view>

#include "zan/runtime.h"

namespace zanplay {
namespace {

constexpr const char* kKeyFile = "KEYS.ZAN";

// The verbs end in a blank: the player types what to take, drop, examine or open.
constexpr std::string_view kStarterTexts[] = {
    "LOOK", "INVENTORY", "TAKE ", "DROP ", "EXAMINE ", "OPEN ", "NORTH", "SOUTH", "EAST", "WEST",
};

}  // namespace

bool write_starter_keys() {
  std::string bytes;
  for (std::string_view text : kStarterTexts) {
    bytes += text;
    bytes += "\r\n";
  }
  return zan::create_new_file(kKeyFile, bytes, "the starter keys");
}

}  // namespace zanplay
