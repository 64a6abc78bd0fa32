// The expansion of parameterised capabilities on arbitrary descriptions and parameters: a string
// a crafted terminfo entry may hold, with any two numbers. It never overflows or traps (the
// sanitizers watch), gives at most eleven characters for every two bytes of the string, gives
// a string without parameters as itself whatever the numbers, and the quick path for the common
// Esc [ form gives what the general language gives for the same string. Division and remainder
// keep their identity, a = (a / b) * b + a % b, for every b but 0, in wrapping arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/capability.h"
#include "fuzz_check.h"

namespace {

using zan::detail::put_capability;

std::string expanded(std::string_view capability, int p1, int p2) {
  std::string out;
  put_capability(out, capability, p1, p2);
  return out;
}

int number_at(const std::uint8_t* data) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return static_cast<int>(value);
}

}  // namespace

// The first four bytes are the first parameter, the next four the second; the rest is the
// capability.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const int p1 = number_at(data);
  const int p2 = number_at(data + 4);
  const std::string_view capability(reinterpret_cast<const char*>(data + 8), size - 8);

  const std::string out = expanded(capability, p1, p2);
  FUZZ_CHECK(out.size() * 2 <= capability.size() * 11, "%zu characters from %zu", out.size(),
             capability.size());
  if (capability.find('%') == std::string_view::npos) {
    FUZZ_CHECK(out == expanded(capability, ~p1, p1 ^ p2),
               "a string without parameters changed with its numbers");
  }

  // The common form, with or without %i, one or two numbers, and a final byte from the input:
  // the quick path against the general language (which a trailing %; that does nothing takes).
  const char last = capability.empty() ? 'H' : capability.back();
  const char ending = last >= 0x40 && last <= 0x7E ? last : 'H';
  for (const bool plus_one : {false, true}) {
    for (const bool second : {false, true}) {
      std::string form = "\x1b[";
      if (plus_one) form += "%i";
      form += "%p1%d";
      if (second) form += ";%p2%d";
      form += ending;
      const std::string quick = expanded(form, p1, p2);
      const std::string general = expanded(form + "%;", p1, p2);
      FUZZ_CHECK(quick == general, "the quick path gave \"%s\", the language \"%s\"",
                 quick.c_str() + 1, general.c_str() + 1);
    }
  }

  if (p2 != 0) {
    const std::string identity = expanded("%p1%p2%/%p2%*%p1%p2%m%+%d", p1, p2);
    FUZZ_CHECK(identity == std::to_string(p1), "(%d / %d) * %d + %d %% %d gave %s", p1, p2, p2, p1,
               p2, identity.c_str());
  }
  return 0;
}
