// LOAD_KEYS and SAVE_KEYS: what the ten lines of KEYS.ZAN give the key table and the function
// keys, and the bytes a saved table leaves in the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "keys/keys.h"
#include "support/keys.h"
#include "support/screen_text.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace zan {
namespace {

using test::fixture;
using test::key_file_bytes;
using test::read_bytes;
using test::write_bytes;

class KeyFileTest : public test::KeysTest {};

struct LoadCase {
  const char* fixture;
  KeyTable texts;
};

// Each file loads into these texts, F1-F10 type them, and a save writes them back as ten lines.
TEST_F(KeyFileTest, LoadsTenLinesIntoTheTableAndTheKeys) {
  const LoadCase cases[] = {
      {"letters.zan", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"empty_line.zan",
       {"LOOK", "INVENTORY", "", "NORTH", "SOUTH", "EAST", "WEST", "UP", "DOWN", "WAIT"}},
      {"twelve_lines.zan", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"comma.zan",
       {"LOOK", "INVENTORY", "TAKE LAMP, LIGHT", "DROP", "e", "f", "g", "h", "i", "j"}},
      {"leading_blanks.zan", {"a", "   LOOK", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"long_line.zan", {"a", "b", "c", "d", "SAY HELLO TO KEEPER!", "f", "g", "h", "i", "j"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    con_ = &reset_for_test();
    ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture(c.fixture)));

    KeyTable table;
    LOAD_KEYS(table);
    EXPECT_EQ(table, c.texts);
    for (int n = 1; n <= kFunctionKeys; ++n) {
      SCOPED_TRACE("F" + std::to_string(n));
      EXPECT_EQ(typed_by(n), "[" + c.texts[n - 1] + "]");
    }

    SAVE_KEYS(table);
    EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(c.texts));
  }
}

TEST_F(KeyFileTest, AShortFileRaisesTheErrorWithTheKeysBeforeItInForce) {
  DEFINE_KEY(9, "OLD NINE");
  DEFINE_KEY(10, "OLD TEN");
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("eight_lines.zan")));

  KeyTable table;
  EXPECT_THROW(LOAD_KEYS(table), RuntimeError);
  const char* const eight[] = {"LOOK", "INVENTORY", "TAKE",  "DROP",
                               "OPEN", "CLOSE",     "NORTH", "SOUTH"};
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("F" + std::to_string(n));
    EXPECT_EQ(typed_by(n), "[" + std::string(eight[n - 1]) + "]");
  }
  EXPECT_EQ(typed_by(9), "[OLD NINE]");
  EXPECT_EQ(typed_by(10), "[OLD TEN]");

  // File 1 was given back: a complete file loads at the next attempt.
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("letters.zan")));
  LOAD_KEYS(table);
  EXPECT_EQ(typed_by(9), "[i]");
}

TEST_F(KeyFileTest, AMissingFileRaisesAnErrorNamingIt) {
  KeyTable table;
  try {
    LOAD_KEYS(table);
    FAIL() << "no error for a missing KEYS.ZAN";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("KEYS.ZAN"), std::string::npos) << e.what();
  }
}

TEST_F(KeyFileTest, SavesTheTextsAndCrLfAndNothingElse) {
  KeyTable table;
  table[0] = "abc";
  SAVE_KEYS(table);
  const std::string expected = "abc\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(read_bytes("KEYS.ZAN"), expected);
}

// A save removes only the temporary a killed save left, never the player's files that look like
// one; the file holds the ten lines and nothing to mark it as ours.
TEST_F(KeyFileTest, ASaveLeavesThePlayersLookAlikeFiles) {
  ASSERT_TRUE(write_bytes(".KEYS.ZAN.backup", "x\n"));
  ASSERT_TRUE(write_bytes(".KEYS.ZAN.abc123", "y\n"));
  ASSERT_TRUE(write_bytes(".KEYS.ZAN.zan-tmp-Qx7bZa", "killed"));
  KeyTable table;
  table[0] = "abc";
  SAVE_KEYS(table);
  EXPECT_EQ(read_bytes("KEYS.ZAN").size(), 23u);
  EXPECT_EQ(read_bytes(".KEYS.ZAN.backup"), "x\n");
  EXPECT_EQ(read_bytes(".KEYS.ZAN.abc123"), "y\n");
  EXPECT_FALSE(std::filesystem::exists(".KEYS.ZAN.zan-tmp-Qx7bZa"));
}

TEST_F(KeyFileTest, SaveReplacesALongerFileWhole) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("twelve_lines.zan") + std::string(500, 'x')));
  KeyTable table;
  table[9] = "WAIT";
  SAVE_KEYS(table);
  EXPECT_EQ(read_bytes("KEYS.ZAN"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nWAIT\r\n");
}

// Whatever a saved table holds comes back from the next load.
TEST_F(KeyFileTest, SaveThenLoadGivesBackTheSameTexts) {
  KeyTable all_bytes;
  int code = 0;
  for (int n = 0; n < kFunctionKeys; ++n) {
    for (int i = 0; i < 26 && code < 256; ++code) {
      if (code == '\r' || code == '\n') continue;
      all_bytes[n] += static_cast<char>(code);
      ++i;
    }
  }
  ASSERT_EQ(code, 256);

  const KeyTable tables[] = {
      {"go north, then east", "\"quoted\"", "  two leading", "two trailing  ", "", " , ",
       "say \"hi\", then go", "", "  both  ", ""},
      {"", "", "", "", "", "", "", "", "", ""},
      {"A TEXT FAR LONGER THAN ANY KEY THE EDITOR SETS, KEPT WHOLE", "", "", "", "", "", "", "", "",
       "LAST"},
      all_bytes,
  };
  for (const KeyTable& saved : tables) {
    SCOPED_TRACE(saved[0]);
    SAVE_KEYS(saved);
    EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(saved));
    KeyTable loaded;
    loaded.fill("stale");
    LOAD_KEYS(loaded);
    EXPECT_EQ(loaded, saved);
  }
}

// A text that holds CR or LF cannot be written as one line: the save is refused with the key
// named, and the old file stays as it was.
TEST_F(KeyFileTest, SaveRefusesALineEndInATextAndKeepsTheOldFile) {
  const struct {
    int key;
    std::string text;
    const char* message;
  } cases[] = {
      {10, "UP\nDOWN",
       "KEYS.ZAN: not saved: the text of F10 holds a line end (code 10); the file is left as it "
       "was"},
      {3, "GO\rN",
       "KEYS.ZAN: not saved: the text of F3 holds a line end (code 13); the file is left as it "
       "was"},
      {1, "\r\n",
       "KEYS.ZAN: not saved: the text of F1 holds a line end (code 13); the file is left as it "
       "was"},
  };
  const std::string old_file = fixture("letters.zan");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(write_bytes("KEYS.ZAN", old_file));
    KeyTable table = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    table[c.key - 1] = c.text;
    try {
      SAVE_KEYS(table);
      ADD_FAILURE() << "saved";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(read_bytes("KEYS.ZAN"), old_file);
    // File 1 was never taken: the next save goes through.
    table[c.key - 1] = "fine";
    SAVE_KEYS(table);
    LOAD_KEYS(table);
    EXPECT_EQ(table[c.key - 1], "fine");
  }
}

// KEYS.ZAN is bounded at a megabyte, 1048576 bytes (the page's bound for the files it takes in):
// a larger file is refused before a byte of it is read, whatever its lines, and F1 keeps what it
// typed. The platform fault hook counts the bytes read.
TEST_F(KeyFileTest, AKeyFileOfMoreThanAMegabyteIsRefusedBeforeItIsRead) {
  const auto ten_lines_of = [](std::size_t first) {
    std::string bytes = std::string(first, 'B');
    for (int n = 1; n <= kFunctionKeys; ++n) bytes += "\r\n";
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    off_t size;  // the file's size, past its bytes a hole (a sparse file)
  };
  const std::string ten_lines = fixture("letters.zan");
  const Case cases[] = {
      {"a sparse file of 2 GB", ten_lines, off_t{2} << 30},
      {"one line of 1.5 MB", std::string(1536 * 1024, 'A') + "\r\n", 1536 * 1024 + 2},
      {"ten lines, one byte too many", ten_lines_of(1048557), 1048577},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con_ = &reset_for_test();
    DEFINE_KEY(1, "OLD ONE");
    ASSERT_TRUE(write_bytes("KEYS.ZAN", c.bytes));
    ASSERT_EQ(::truncate("KEYS.ZAN", c.size), 0);
    std::uint64_t read = 0;
    detail::file_io().read = [&read](int fd, void* into, std::size_t size) {
      const ssize_t got = ::read(fd, into, size);
      if (got > 0) read += static_cast<std::uint64_t>(got);
      return got;
    };
    KeyTable table;
    try {
      LOAD_KEYS(table);
      ADD_FAILURE() << "loaded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()),
                "KEYS.ZAN: too large (" + std::to_string(c.size) + " bytes; at most 1048576)");
    }
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(typed_by(1), "[OLD ONE]");
    // File 1 was given back.
    ASSERT_TRUE(write_bytes("KEYS.ZAN", ten_lines));
    LOAD_KEYS(table);
    EXPECT_EQ(table[0], "a");
  }
}

// Within the bound a line of any length loads whole, up to one that takes all of it but its line
// ends; and whatever size the file claims (the hook makes fstat say 10 bytes), reading stops one
// byte past the bound.
TEST_F(KeyFileTest, WithinTheMegabyteEveryLineLoadsWholeAndReadingNeverGoesPastIt) {
  const std::string longest = std::string(1048576 - 20, 'C');
  std::string bound_file = longest + "\r\n";
  for (int n = 2; n <= kFunctionKeys; ++n) bound_file += "\r\n";
  ASSERT_EQ(bound_file.size(), 1048576u);
  struct Case {
    const char* what;
    std::string bytes;
    bool claims_ten_bytes;
    const char* message;  // nullptr: it loads, F`key` typing `text`
    int key;
    std::string text;
  };
  const Case cases[] = {
      {"a line of 20 characters", fixture("long_line.zan"), false, nullptr, 5,
       "SAY HELLO TO KEEPER!"},
      {"a line of all but the line ends", bound_file, false, nullptr, 1, longest},
      {"the same, claiming 10 bytes", bound_file, true, nullptr, 1, longest},
      {"one line of 1.5 MB, claiming 10 bytes", std::string(1536 * 1024, 'A') + "\r\n", true,
       "KEYS.ZAN: too large (more than 1048576 bytes; at most 1048576)", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con_ = &reset_for_test();
    ASSERT_TRUE(write_bytes("KEYS.ZAN", c.bytes));
    std::uint64_t read = 0;
    detail::file_io().read = [&read](int fd, void* into, std::size_t size) {
      const ssize_t got = ::read(fd, into, size);
      if (got > 0) read += static_cast<std::uint64_t>(got);
      return got;
    };
    if (c.claims_ten_bytes) {
      detail::file_io().fstat = [real = detail::file_io().fstat](detail::FileHandle fd,
                                                                 detail::FileStatus* st) {
        const int result = real(fd, st);
        st->size = 10;
        return result;
      };
    }
    KeyTable table;
    if (c.message == nullptr) {
      LOAD_KEYS(table);
      EXPECT_EQ(table[c.key - 1].size(), c.text.size());
      EXPECT_EQ(table[c.key - 1], c.text);
      // A line read keeps to its row: only a short text shows whole what the key types.
      if (c.text.size() < 60) {
        EXPECT_EQ(typed_by(c.key), "[" + c.text + "]");
      }
    } else {
      try {
        LOAD_KEYS(table);
        ADD_FAILURE() << "loaded";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    EXPECT_LE(read, 1048577u);
  }
}

// A save says, once the program has ended, when KEYS.ZAN changed after the load: another file in
// its place, another size, or the same size written again (its modification time to the
// nanosecond); it still writes its whole table. Nothing changed, or nothing there any more:
// nothing said.
TEST_F(KeyFileTest, ASaveSaysWhenItReplacesAFileChangedSinceTheLoad) {
  const std::string notice =
      "zanplay: KEYS.ZAN had been changed by another program while you edited;\n"
      "  your ten keys replaced it\n";
  struct Case {
    const char* what;
    std::function<void()> change;
    bool said;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"another file in its place",
       [] {
         ASSERT_TRUE(write_bytes("OTHER", fixture("letters.zan")));
         std::filesystem::rename("OTHER", "KEYS.ZAN");
       },
       true},
      {"written over with another size",
       [] { ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("empty_line.zan"))); }, true},
      {"the same size written again",
       [] {
         struct stat st {};
         ASSERT_EQ(::stat("KEYS.ZAN", &st), 0);
         ASSERT_TRUE(
             write_bytes("KEYS.ZAN", std::string(static_cast<std::size_t>(st.st_size), '\n')));
         timespec times[2] = {st.st_atim, st.st_mtim};
         times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
         ASSERT_EQ(::utimensat(AT_FDCWD, "KEYS.ZAN", times, 0), 0);
       },
       true},
      {"removed", [] { std::filesystem::remove("KEYS.ZAN"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con_ = &reset_for_test();
    ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("comma.zan")));
    KeyTable table;
    table.fill("mine");
    testing::internal::CaptureStderr();
    const int status = run_program(
        "zanplay", [] { return std::make_unique<HeadlessConsole>(); },
        [&] {
          LOAD_KEYS(table);
          c.change();
          table[0] = "MINE";
          SAVE_KEYS(table);
          // Its own save is no change: a second one says nothing more.
          SAVE_KEYS(table);
          return 0;
        });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said ? notice : "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_bytes("KEYS.ZAN"), key_file_bytes(table));
  }
}

// Random tables, from a fixed seed: every table SAVE_KEYS writes loads back equal, and a table
// it refuses (a CR or LF planted in one text of every third table) leaves the file that the
// last save wrote.
TEST_F(KeyFileTest, EveryTableASaveWritesLoadsBackEqual) {
  std::mt19937 random(20261220);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Bytes that mean something to a file or a reader come often, any other byte but CR and LF
  // now and then.
  const std::string telling("\0\x1a,\" \x7f\xff\t\x1b", 8);
  const auto random_text = [&] {
    const int length = below(4) == 0 ? below(300) : below(20);
    std::string text;
    while (static_cast<int>(text.size()) < length) {
      const char c = below(8) == 0 ? telling[static_cast<std::size_t>(below(8))]
                                   : static_cast<char>(below(256));
      if (c != '\r' && c != '\n') text += c;
    }
    return text;
  };

  std::string last_saved;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KeyTable table;
    for (std::string& text : table) text = random_text();
    if (round % 3 == 2) {
      std::string& text = table[static_cast<std::size_t>(below(kFunctionKeys))];
      text.insert(static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1)), 1,
                  below(2) == 0 ? '\r' : '\n');
      EXPECT_THROW(SAVE_KEYS(table), RuntimeError);
      EXPECT_EQ(read_bytes("KEYS.ZAN"), last_saved);
      continue;
    }
    SAVE_KEYS(table);
    last_saved = read_bytes("KEYS.ZAN");
    EXPECT_EQ(last_saved, key_file_bytes(table));
    KeyTable loaded;
    loaded.fill("stale");
    LOAD_KEYS(loaded);
    ASSERT_EQ(loaded, table);
  }
}

}  // namespace
}  // namespace zan
