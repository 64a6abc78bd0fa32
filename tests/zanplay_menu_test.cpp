// zanplay's menu, headless, on the built zanlib.exe: a function key pressed at the title or in
// the menu is a key pressed, not its text typed, so the texts the player put on the keys never
// choose an entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu.h"
#include "support/keys.h"
#include "support/screen_text.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace zan {
namespace {

using test::key_file_bytes;
using test::write_bytes;

// The key editor's first question: on the screen only when the editor runs.
const std::string kEditorQuestion = "Which key to change?";

class MenuTest : public test::KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    // F1 types "LOOK", whose K would choose the key editor; F2 types "Q", which would quit.
    ASSERT_TRUE(
        write_bytes("KEYS.ZAN", key_file_bytes({"LOOK", "Q", "", "", "", "", "", "", "", ""})));
  }
};

TEST_F(MenuTest, AFunctionKeyChoosesNothingAtTheTitleOrInTheMenu) {
  struct Case {
    const char* name;
    std::vector<Key> keys;  // from the title on; the last one quits
  };
  const Case cases[] = {
      {"F1 leaves the title and the menu waits", {Key::function(1), Key::character('q')}},
      {"F2 in the menu quits nothing", {Key::character('x'), Key::function(2), Key::escape()}},
      {"F1 in the menu opens nothing", {Key::character('x'), Key::function(1), Key::escape()}},
  };
  const Library lib = load_zanlib(std::string(ZAN_BIN_DIR) + "/zanlib.exe", ZANLIB_BUILD_ID);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole& keys = reset_for_test();
    bool editor_shown = false;
    keys.on_read([&](const Screen& s, int) {
      for (int row = 1; row <= kRows; ++row) {
        if (s.row_text(row).find(kEditorQuestion) != std::string::npos) editor_shown = true;
      }
    });
    for (const Key& key : c.keys) keys.press(key);
    float credit = 1000;
    zanplay::MenuEnd end = zanplay::MenuEnd::Graduate;
    EXPECT_NO_THROW(end = zanplay::run_menu(lib, credit, false));
    EXPECT_EQ(end, zanplay::MenuEnd::Quit);
    EXPECT_EQ(keys.keys_left(), 0u) << "the menu ended before the key that quits";
    EXPECT_FALSE(editor_shown);
    EXPECT_EQ(test::trimmed_row(24), "Credit 1000. Your choice? Q");
    EXPECT_EQ(credit, 1000);
  }
}

}  // namespace
}  // namespace zan
