// What libtinfo itself makes of a parameterised capability: tparm, then tputs into a string. The
// yardstick for the console's own expansion.
#pragma once

#include <string>

// clang-format off
#include <term.h>
// clang-format on

namespace zan::test {

inline std::string* g_libtinfo_bytes = nullptr;

inline int keep_libtinfo_byte(int byte) {
  g_libtinfo_bytes->push_back(static_cast<char>(byte));
  return byte;
}

inline std::string by_libtinfo(const std::string& cap, int p1, int p2) {
  std::string bytes;
  g_libtinfo_bytes = &bytes;
  ::tputs(::tparm(cap.c_str(), static_cast<long>(p1), static_cast<long>(p2), 0L, 0L, 0L, 0L, 0L, 0L,
                  0L),
          1, keep_libtinfo_byte);
  g_libtinfo_bytes = nullptr;
  return bytes;
}

}  // namespace zan::test
