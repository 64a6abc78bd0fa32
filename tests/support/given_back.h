// The terminal as the program found it, once a program in a pseudo-terminal has ended: its modes,
// the cursor visible, the shell's text in the terminal's own colours, keypad transmit off after it
// was last turned on, bracketed paste off after it was last turned on (where the terminal has it)
// and the scroll region the whole screen after it was last narrowed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"
#include "support/control_sequences.h"

namespace zan::test {

inline void expect_given_back(const e2e::PtyProgram& program) {
  EXPECT_TRUE(e2e::same_modes(program.terminal_modes(), program.initial_modes()));
  EXPECT_TRUE(program.cursor_visible());
  const std::string& out = program.output();
  EXPECT_EQ(last_control_sequence(out, 'm'), "\x1b[m");
  const auto keypad_off = out.rfind("\x1b[?1l\x1b>");
  ASSERT_NE(keypad_off, std::string::npos);
  EXPECT_GT(keypad_off, out.rfind("\x1b[?1h\x1b="));
  if (const auto paste_on = out.rfind("\x1b[?2004h"); paste_on != std::string::npos) {
    const auto paste_off = out.rfind("\x1b[?2004l");
    ASSERT_NE(paste_off, std::string::npos);
    EXPECT_GT(paste_off, paste_on) << "bracketed paste left on";
  }
  const std::string last_region = last_scroll_region(out);
  if (!last_region.empty()) {
    EXPECT_EQ(last_region, "\x1b[1;" + std::to_string(program.rows()) + "r")
        << "the scroll region left narrowed";
  }
}

}  // namespace zan::test
