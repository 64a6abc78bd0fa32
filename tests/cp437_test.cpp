// Code page 437: each code shows as its PC glyph, never a control, and every glyph maps back.
#include "zan/cp437.h"

#include <gtest/gtest.h>

namespace {

struct GlyphCase {
  int code;
  const char* utf8;
};

TEST(Cp437, ControlCodesAndHighHalfShowAsGlyphs) {
  const GlyphCase cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x06, "♠"}, {0x0A, "◙"},
      {0x0D, "♪"}, {0x1B, "←"}, {0x7F, "⌂"}, {0x41, "A"}, {0xB0, "░"},
      {0xB2, "▓"}, {0xB3, "│"}, {0xC4, "─"}, {0xCD, "═"}, {0xD5, "╒"},
      {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(zan::cp437_utf8(static_cast<std::uint8_t>(c.code)), c.utf8);
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(zan::cp437_code(zan::cp437_unicode(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(zan::cp437_code(U' '), 32);
  EXPECT_EQ(zan::cp437_code(U'€'), -1);
}

TEST(Cp437, SourceLiteralsRoundTrip) {
  EXPECT_EQ(zan::from_utf8("╒═╕"), std::string("\xD5\xCD\xB8"));
  EXPECT_EQ(zan::to_utf8(zan::from_utf8("│ A ♥│")), "│ A ♥│");
  EXPECT_EQ(zan::from_utf8("a€b"), "a?b");
}

}  // namespace
