// The key editor KEYS, run headless on a KEYS.ZAN of eleven lines: its screen, the choices that
// leave it, the keys it changes and when it writes the file.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "support/keys.h"
#include "support/screen_text.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace zan {
namespace {

using test::cells_text;
using test::fixture;
using test::inode_of;
using test::key_file_bytes;
using test::read_bytes;
using test::trimmed_row;
using test::write_bytes;

// The texts of editor.zan; its eleventh line is never read.
const KeyTable kFileTexts = {"LOOK",
                             "INVENTORY",
                             "TAKE ALL",
                             "DROP",
                             "OPEN DOOR",
                             "EXAMINE",
                             "SAY HELLO TO THE KEEPER",
                             "\x01\x03\x04\x05\x06\x07\x08\x09\x1b\x7f",
                             "",
                             "WAIT"};

class KeysEditorTest : public test::KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    original_ = fixture("editor.zan");
    ASSERT_TRUE(write_bytes("KEYS.ZAN", original_));
    con().keep_snapshots(true);
  }

  // The screen as it was when the editor read its n-th key (from 0).
  const Screen& at_read(std::size_t n) {
    static const Screen none;
    EXPECT_GT(con().snapshots().size(), n);
    return n < con().snapshots().size() ? con().snapshots()[n] : none;
  }

  KeyTable texts_with(int key, const std::string& text) {
    KeyTable texts = kFileTexts;
    texts[key - 1] = text;
    return texts;
  }

  std::string original_;
};

TEST_F(KeysEditorTest, ShowsTheFramedListingAndThePromptArea) {
  con().type("\r");
  KEYS();
  const Screen& s = at_read(0);
  const std::string stars(79, '*');
  const char* const golden[] = {
      stars.c_str(),
      "",
      "F1  LOOK",
      "",
      "F2  INVENTORY",
      "",
      "F3  TAKE ALL",
      "                                       Which key to change?",
      "F4  DROP",
      "                                       Please enter 1-10, or 0 to",
      "F5  OPEN DOOR                          exit, then press Return.",
      "",
      "F6  EXAMINE",
      "",
      "F7  SAY HELLO TO THE KEE",
      "",
      "F8  ☺♥♦♣♠•◘○←⌂",
      "",
      "F9",
      "",
      "F10 WAIT",
      "",
      stars.c_str(),
      "",
  };
  for (int row = 1; row <= 24; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(trimmed_row(s, row), golden[row - 1]);
  }
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 40);
}

TEST_F(KeysEditorTest, AChoiceOutsideOneToTenLeavesWithoutWriting) {
  const char* const choices[] = {"", "0", "11", "-2", "north", "0.6", "10.2"};
  for (const char* choice : choices) {
    SCOPED_TRACE(std::string("choice \"") + choice + "\"");
    con_ = &reset_for_test();
    ASSERT_TRUE(write_bytes("KEYS.ZAN", original_));
    const ino_t inode = inode_of("KEYS.ZAN");
    ASSERT_NE(inode, 0u);

    con().type(std::string(choice) + "\r");
    KEYS();
    EXPECT_EQ(con().keys_left(), 0u);
    EXPECT_EQ(inode_of("KEYS.ZAN"), inode);
    EXPECT_EQ(read_bytes("KEYS.ZAN"), original_);
    // The keys loaded at the start are in force, and the editor's screen stays.
    EXPECT_EQ(typed_by(1), "[LOOK]");
    EXPECT_EQ(typed_by(10), "[WAIT]");
    EXPECT_EQ(trimmed_row(screen(), 1), std::string(79, '*'));
  }
}

TEST_F(KeysEditorTest, KeyTenIsEnteredOnRowThirteenAndListedOnRowTwentyOne) {
  con().type("10\rNEW TEN\r0\r");
  KEYS();
  const Screen& entering = at_read(3);  // the first key of the new text
  EXPECT_EQ(cells_text(entering, 13, 40, 49), "KEY 10 -  ");
  EXPECT_EQ(trimmed_row(entering, 10), "");  // the prompt lines are cleared meanwhile
  EXPECT_EQ(trimmed_row(entering, 11), "F5  OPEN DOOR");
  EXPECT_EQ(trimmed_row(screen(), 21), "F10 NEW TEN");
  EXPECT_EQ(typed_by(10), "[NEW TEN]");
  // All ten written, the loaded ones as read: the 23 characters of key 7 whole.
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(10, "NEW TEN")));
}

TEST_F(KeysEditorTest, ANewTextKeepsItsFirstFifteenCharacters) {
  con().type("3\rABCDEFGHIJKLMNOPQRST\r\r");
  KEYS();
  EXPECT_EQ(typed_by(3), "[ABCDEFGHIJKLMNO]");
  EXPECT_EQ(cells_text(screen(), 7, 1, 24), "F3  ABCDEFGHIJKLMNO     ");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(3, "ABCDEFGHIJKLMNO")));
}

TEST_F(KeysEditorTest, ALongerTextIsClearedFromTheListingWhenReplaced) {
  con().type("7\rSAY HI\r\r");
  KEYS();
  EXPECT_EQ(cells_text(screen(), 15, 1, 25), "F7  SAY HI               ");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(7, "SAY HI")));
}

TEST_F(KeysEditorTest, TheSameTextAgainStillWritesTheFile) {
  const ino_t inode = inode_of("KEYS.ZAN");
  con().type("2\rINVENTORY\r\r");
  KEYS();
  // Written: ten lines now, where the file had eleven.
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(kFileTexts));
  EXPECT_NE(inode_of("KEYS.ZAN"), inode);
}

TEST_F(KeysEditorTest, AKeyChangedTwiceIsWrittenOnceOnLeaving) {
  std::vector<std::string> file_at_read;
  con().on_read([&](const Screen&, int) { file_at_read.push_back(read_bytes("KEYS.ZAN")); });
  const std::string typed = "4\rFIRST\r4\rSECOND\r\r";
  con().type(typed);
  KEYS();
  con().on_read({});
  ASSERT_EQ(file_at_read.size(), typed.size());
  for (std::size_t i = 0; i < file_at_read.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i));
    EXPECT_EQ(file_at_read[i], original_);
  }
  EXPECT_EQ(typed_by(4), "[SECOND]");
  EXPECT_EQ(trimmed_row(screen(), 9), "F4  SECOND");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(4, "SECOND")));
}

TEST_F(KeysEditorTest, AFractionalChoiceShowsAsTypedAndChangesTheNearestKey) {
  con().type("2.7\rNEW THREE\r\r");
  KEYS();
  EXPECT_EQ(cells_text(at_read(4), 13, 40, 50), "KEY 2.7 -  ");
  EXPECT_EQ(trimmed_row(screen(), 7), "F3  NEW THREE");
  EXPECT_EQ(trimmed_row(screen(), 5), "F2  INVENTORY");
  EXPECT_EQ(typed_by(3), "[NEW THREE]");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(3, "NEW THREE")));
}

TEST_F(KeysEditorTest, TheEntryLineAndPromptComeBackForTheNextChoice) {
  con().type("1\rLOOK AROUND\r\r");
  KEYS();
  const Screen& s = at_read(14);  // the first key of the second choice
  EXPECT_EQ(cells_text(s, 13, 40, 80), std::string(41, ' '));
  EXPECT_EQ(trimmed_row(s, 10),
            "                                       Please enter 1-10, or 0 to");
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 40);
}

// Marks put on the screen while the editor waits for its first key: a change clears exactly
// columns 40-71 of the prompt lines, 40-79 of the entry line and 5-24 of the key's listing row.
TEST_F(KeysEditorTest, AChangeClearsItsAreasToTheirLastColumnAndNoFurther) {
  struct Mark {
    int row;
    int col;
    bool cleared;
  };
  const Mark marks[] = {
      {10, 71, true}, {10, 72, false}, {11, 71, true}, {11, 72, false},
      {13, 79, true}, {13, 80, false}, {15, 24, true}, {15, 25, false},
  };
  con().on_read([&](const Screen&, int reads) {
    if (reads != 1) return;
    for (const Mark& m : marks) screen().put(m.row, m.col, Cell{'#', 7, 0, true});
  });
  con().type("7\rSAY HI\r\r");
  KEYS();
  con().on_read({});
  for (const Mark& m : marks) {
    SCOPED_TRACE("row " + std::to_string(m.row) + ", column " + std::to_string(m.col));
    EXPECT_EQ(screen().at(m.row, m.col).code, m.cleared ? ' ' : '#');
  }
}

// KEYS.ZAN is read before anything is drawn: an error there leaves the caller's screen alone.
TEST_F(KeysEditorTest, AKeyFileErrorComesBeforeTheScreenIsTouched) {
  const char* const files[] = {"eight_lines.zan", nullptr};
  for (const char* file : files) {
    SCOPED_TRACE(file ? file : "no KEYS.ZAN");
    con_ = &reset_for_test();
    if (file) {
      ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture(file)));
    } else {
      ASSERT_EQ(remove("KEYS.ZAN"), 0);
    }
    MOVE_CURSOR(5, 3);
    PRINT_TEXT("the caller's screen", LineEnd::Stay);
    const Screen before = screen();
    EXPECT_THROW(KEYS(), RuntimeError);
    EXPECT_EQ(con().reads(), 0);
    for (int row = 1; row <= kRows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(screen().row_text(row), before.row_text(row));
    }
    EXPECT_EQ(screen().cursor_row(), 5);
    EXPECT_EQ(screen().cursor_col(), 22);
  }
}

TEST_F(KeysEditorTest, ANewTextIsInForceAtOnce) {
  // Key 1 now types "5": pressed at the next choice, it picks key 5.
  con().type("1\r5\r");
  con().press_function(1);
  con().type("\rFIVE\r\r");
  KEYS();
  EXPECT_EQ(typed_by(5), "[FIVE]");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes([&] {
              KeyTable texts = texts_with(1, "5");
              texts[4] = "FIVE";
              return texts;
            }()));
}

TEST_F(KeysEditorTest, ControlBytesInANewTextAreListedAsGlyphs) {
  con().type("9\r\x01\x02\x07\x09\x7f\r\r");
  KEYS();
  EXPECT_EQ(trimmed_row(screen(), 19), "F9  ☺☻•○⌂");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts_with(9, "\x01\x02\x07\x09\x7f")));
}

// ◙ and ♪ are codes 10 and 13: typed into a new text, they type nothing, so the file keeps its
// ten lines and every key its own.
TEST_F(KeysEditorTest, TypedLineEndGlyphsNeverSplitTheFile) {
  const auto type_text = [&](const std::string& before, int code, const std::string& after) {
    con().type(before);
    con().press(Key::character(code));
    con().type(after + "\r");
  };
  con().type("10\r");
  type_text("UP", 10, "DOWN");
  con().type("3\r");
  type_text("GO", 13, "N");
  con().type("\r");
  KEYS();
  KeyTable texts = texts_with(10, "UPDOWN");
  texts[2] = "GON";
  EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(texts));
  EXPECT_EQ(trimmed_row(screen(), 21), "F10 UPDOWN");

  KeyTable loaded;
  LOAD_KEYS(loaded);
  EXPECT_EQ(loaded, texts);
}

TEST_F(KeysEditorTest, LeavesTheColoursAndTheCursorAsTheCallerHadThem) {
  SET_COLOUR(2, 1);
  SHOW_CURSOR(false);
  con().type("1\rX\r\r");
  KEYS();
  EXPECT_EQ(screen().fg(), 2);
  EXPECT_EQ(screen().bg(), 1);
  EXPECT_FALSE(screen().cursor_visible());
  EXPECT_EQ(screen().at(3, 5).fg, 2);
  EXPECT_EQ(screen().at(3, 5).bg, 1);
}

// As root a read-only directory is still writable: a read-only mount is not.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::string dir) : dir_(std::move(dir)) {}
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  ~ReadOnlyMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }

  // Mounts a small tmpfs on the directory; an empty result, or why not.
  std::string mount_writable() {
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) return strerror(errno);
    mounted_ = true;
    return "";
  }
  bool make_read_only() {
    return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST_F(KeysEditorTest, ASaveThatFailsKeepsTheOldFileWithTheNewKeysInForce) {
  ReadOnlyMount mounted(dir_);
  const std::string why_not = mounted.mount_writable();
  if (!why_not.empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << why_not;
  ASSERT_EQ(chdir(dir_.c_str()), 0);  // into the mount
  ASSERT_TRUE(write_bytes("KEYS.ZAN", original_));
  ASSERT_TRUE(mounted.make_read_only());

  con().type("1\rNEW ONE\r\r");
  EXPECT_THROW(KEYS(), RuntimeError);
  EXPECT_EQ(typed_by(1), "[NEW ONE]");
  EXPECT_EQ(trimmed_row(screen(), 3), "F1  NEW ONE");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), original_);
  ASSERT_EQ(chdir("/"), 0);  // out of the mount before it goes
}

}  // namespace
}  // namespace zan
