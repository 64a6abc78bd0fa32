// The terminfo doorway's expansion of parameterised capabilities, against libtinfo's own tparm
// and tputs for the same capability and numbers, over the terminal types the console meets.
#include "console/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

// clang-format off
#include <term.h>
// clang-format on

namespace {

std::string* g_bytes = nullptr;

int keep_byte(int byte) {
  g_bytes->push_back(static_cast<char>(byte));
  return byte;
}

// What libtinfo itself makes of `cap` with the numbers.
std::string by_libtinfo(const std::string& cap, int p1, int p2) {
  std::string bytes;
  g_bytes = &bytes;
  ::tputs(::tparm(cap.c_str(), static_cast<long>(p1), static_cast<long>(p2), 0L, 0L, 0L, 0L, 0L, 0L,
                  0L),
          1, keep_byte);
  g_bytes = nullptr;
  return bytes;
}

TEST(Terminfo, ExpandsEveryParameterisedCapabilityAsLibtinfoDoes) {
  const char* const types[] = {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"};
  // One and two numbers: the console's moves, region, erase, scroll and repeat counts.
  const char* const two[] = {"cup", "csr"};
  const char* const one[] = {"ech", "indn", "rin", "setaf", "setab", "cub", "cuf", "cuu", "cud"};
  const int numbers[][2] = {{0, 0}, {1, 2}, {9, 10}, {23, 79}, {24, 99}, {99, 100}};
  int compared = 0;
  for (const char* type : types) {
    SCOPED_TRACE(type);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(devnull, 0);
    try {
      zan::detail::terminfo::load(type, devnull);
    } catch (const std::exception&) {
      ::close(devnull);
      continue;  // not on this machine
    }
    ::close(devnull);
    for (const auto& n : numbers) {
      SCOPED_TRACE(std::to_string(n[0]) + "," + std::to_string(n[1]));
      for (const char* name : two) {
        SCOPED_TRACE(name);
        const std::string cap = zan::detail::terminfo::string(name);
        if (cap.empty()) continue;
        std::string ours;
        zan::detail::terminfo::put(ours, cap, n[0], n[1]);
        EXPECT_EQ(ours, by_libtinfo(cap, n[0], n[1]));
        ++compared;
      }
      for (const char* name : one) {
        SCOPED_TRACE(name);
        const std::string cap = zan::detail::terminfo::string(name);
        if (cap.empty()) continue;
        std::string ours;
        zan::detail::terminfo::put(ours, cap, n[1]);
        EXPECT_EQ(ours, by_libtinfo(cap, n[1], 0));
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "none of the terminal types is in this machine's terminfo";
}

}  // namespace
