// The key decoder of the terminal and web consoles and the headless console of the tests give
// Enter, Backspace and Esc as the same values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "key_decoder.h"
#include "zan/console.h"
#include "zan/screen.h"

namespace {

using zan::Key;
using zan::detail::kEscapeWaitUs;
using zan::detail::KeyDecoder;

// Enter, Backspace and Esc are the same values whichever console gives them.
TEST(KeyDecoder, GivesTheSameKeysAsTheHeadlessConsole) {
  zan::HeadlessConsole console;
  console.type("\r\b\x1b");
  zan::Screen screen;
  const Key enter = console.read_key(screen);
  const Key backspace = console.read_key(screen);
  const Key escape = console.read_key(screen);
  const struct {
    const char* what;
    std::string bytes;
    Key key;
  } rows[] = {
      {"CR", "\r", enter},        {"LF", "\n", enter},     {"keypad Enter", "\x1bOM", enter},
      {"DEL", "\x7f", backspace}, {"BS", "\b", backspace}, {"Esc", "\x1b", escape},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KeyDecoder decoder;
    decoder.feed(row.bytes, 0);
    decoder.tick(kEscapeWaitUs);
    const std::optional<Key> key = decoder.take();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, row.key);
  }
}

}  // namespace
