// The layout of the programs' messages (fit_message): every message zanplay and adieu can say,
// with their library in a directory of 29 and of 120 characters, keeps each line within the 80
// columns, broken at blanks, at the end of a clause where it can; a path is never cut, and one
// wider than a line stands alone on its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/message_lines.h"
#include "zan/errors.h"
#include "zan/zanlib_build.h"

namespace {

using zan::test::expect_lines_within_80;
using zan::test::joined_lines;

// The usage text brings its own line break, and its first line is 74 columns wide, so it fits only
// when it starts a line of its own. The messages that end with it put a line end in front.
const std::string kUsage =
    "usage: zanplay [--credit N] [--seed N] [--pace MICROSECONDS] [ROUTINE ...]\n"
    "       zanplay --help | --version";

// Each message as the program says it, for the library's directory `dir`.
std::vector<std::string> messages_for(const std::string& dir) {
  // For the 29-character directory this path is 40 characters long, and for the 120-character one
  // 131, which no 80-column line can hold.
  const std::string lib = dir + "/zanlib.exe";
  const std::string build = ZANLIB_BUILD_ID;
  std::vector<std::string> said;
  // The prefixes "zanplay: " and "adieu: " differ by two columns, so the same reason can fit on
  // one line for one program and need a break for the other.
  for (const std::string& program : std::vector<std::string>{"zanplay", "adieu"}) {
    const std::string about = program + ": " + lib + ": ";
    // The undefined symbol below is written as two literals but is a single word of 74 characters
    // without a blank. It fits a line only if nothing but a small indent stands before it.
    for (const std::string& reason : std::vector<std::string>{
             "cannot be read: Permission denied",
             "not a ZAN routine library (not an ELF file)",
             "damaged routine library (the file is cut short)",
             "not a routine library for this system (this one loads 64-bit little-endian x86-64 "
             "code)",
             "not a ZAN routine library (not a shared object)",
             "damaged routine library (its program headers are not whole)",
             "not a ZAN routine library (it carries no checksum)",
             "damaged routine library (its checksum was never made)",
             "damaged routine library (its bytes do not match its checksum)",
             "not a ZAN routine library (too large)",
             "cannot be loaded: /proc/self/fd/3: undefined symbol: _ZN3zan10PRINT_TEXTESt17"
             "basic_string_viewIcSt11char_traitsIcEENS_7LineEndE",
             "not a ZAN routine library (no routine table)",
             "damaged routine library (its routine table is not one)",
             "routine library of interface version 2; this program needs version 3",
         }) {
      said.push_back(about + reason);
    }
    // The identifier after "built with" is the one of the present build, so this message's width
    // follows ZANLIB_BUILD_ID.
    said.push_back(about +
                   "another build of the routine library (build 0123456789abcdef; this "
                   "program was built with " +
                   build + ")");
    said.push_back(about + "no routine INT86");
    said.push_back(about + "routine INT86 is void(float&), not void(short&,Registers&,Registers&)");
    // This text comes with a line end and an indent already in it, so the layout has to cope with
    // a path that stands on the second line of a message.
    said.push_back(program + ": cannot find zanlib.exe in its directory:\n  " + dir + "/lib/zan/1");
    said.push_back(program +
                   ": no zanlib.exe beside the program, in the current directory or on "
                   "PATH.\nWhich directory holds zanlib.exe? ");
    said.push_back(program + ": " + lib + ": no such file");
    said.push_back(program + ": no directory given; cannot run without zanlib.exe");
    // The lengths of these names put the first line on both sides of the limit. It takes 70
    // columns and the name after "zanplay: ", so alacritty gives 79, foot-extra exactly 80,
    // xterm-kitty 81 and xterm-ghostty 83. After "adieu: " only xterm-ghostty, with 81, is too
    // wide.
    for (const std::string& term :
         std::vector<std::string>{"xterm-kitty", "xterm-ghostty", "alacritty", "foot-extra"}) {
      said.push_back(program + ": terminal type \"" + term +
                     "\" is not known here; it was shown as an xterm.\n"
                     "  Its own description can be copied here from the machine the terminal "
                     "runs on:\n"
                     "  infocmp -x | ssh HOST tic -x -      (HOST: this machine's name)\n");
    }
    // These reasons follow the program's name directly and hold no library path, so the check for
    // an uncut directory passes them by.
    for (const std::string& reason : std::vector<std::string>{
             "no terminal type (TERM is not set)",
             "terminal type \"dumb\" cannot show a screen",
             "no terminfo database for terminal type \"vt999-with-a-long-name\"; try "
             "TERM=xterm-256color",
             "terminal type \"vt999-with-a-long-name\" is not known; try TERM=xterm-256color",
             "no terminal to run in",
             "input closed: the terminal hung up",
             "cannot make the signal pipe",
             "MARK.ZAN: cannot open: Permission denied",
             "MARK.ZAN: input past end of file",
             "MARK.ZAN: not a regular file",
             "write error: No space left on device",
         }) {
      said.push_back(program + ": " + reason);
    }
  }
  // These are said under zanplay's name alone. The unknown option is one word of 60 characters,
  // which after "zanplay: unknown option " would end at column 84, so the break has to come before
  // it.
  for (const std::string& reason : std::vector<std::string>{
           "KEYS.ZAN: not saved: the text of F3 holds a line end (code 13); the file is left as "
           "it was",
           "KEYS.ZAN: cannot write: not a regular file",
           "KEYS.ZAN: too large (2147483648 bytes; at most 1048576)",
           "KEYS.ZAN had been changed by another program while you edited; your ten keys "
           "replaced it",
           "KEYS.ZAN: cannot write the starter keys: No space left on device",
           "MARK.ZAN: cannot write the passport: Read-only file system",
           "no KEYS.ZAN here; wrote one with ten starter keys (F1 LOOK, ...)",
           "no MARK.ZAN here; wrote one with passport number 123456",
           "cannot start " + dir + "/adieu: Permission denied",
           "cannot wait for adieu: No child processes",
           lib + " has no routine NOSUCH",
           "routine KEYS is void(float&, float&); zanplay calls only routines without arguments "
           "or with the credit",
           "DEFINE_KEY: no key 11",
           "ABSOLUTE: machine code cannot be called on this system",
           "unknown option --a-colour-of-the-players-own-choosing-that-no-version-knows\n" + kUsage,
           "--pace: not a whole number of 0 or more: fast\n" + kUsage,
       }) {
    said.push_back("zanplay: " + reason);
  }
  said.push_back("adieu: takes no arguments: graduation\nusage: adieu [--help | --version]");
  return said;
}

// The texts are too many to spell out each layout, so this test checks rules that hold for any of
// them: the width, the unchanged words and the whole directory. The next test compares exact
// layouts.
TEST(MessageLayout, EveryMessageKeepsItsLinesWithin80Columns) {
  // The second and third directories hold blanks, where a layout that breaks at any blank would
  // cut them. The second is also 120 characters long, 9 before the x's and 111 of them.
  for (const std::string& dir : std::vector<std::string>{"/home/a-player/games/zan/bin1",
                                                         "/srv/ZAN " + std::string(111, 'x'),
                                                         "/home/a player/My Games/ZAN"}) {
    SCOPED_TRACE(dir);
    for (const std::string& message : messages_for(dir)) {
      SCOPED_TRACE(message);
      const std::string laid_out = zan::fit_message(message);
      // These are the three forms in which the messages name a path under the directory. With the
      // 120-character one they take 131, 126 and 130 characters, so a line that holds one must be
      // wider than 80.
      expect_lines_within_80(laid_out, {dir + "/zanlib.exe", dir + "/adieu", dir + "/lib/zan/1"});
      // Both sides are joined, since many messages have line ends of their own. What is compared
      // is the wording, not the places of the breaks.
      EXPECT_EQ(joined_lines(laid_out), joined_lines(message));
      // A path is never cut, not even at a blank it holds.
      if (message.find(dir) != std::string::npos) {
        // A break inside the directory would put a line end in the middle of it, and the search
        // for the unbroken text would fail.
        EXPECT_NE(laid_out.find(dir), std::string::npos) << laid_out;
      }
    }
  }
}

TEST(MessageLayout, ALongLineBreaksAtAClauseOrABlankAndAWidePathStandsAlone) {
  const std::string dir29 = "/home/a-player/games/zan/bin1";
  const std::string dir120 = "/srv/" + std::string(115, 'z');
  // The layouts expected below are worked out from these two lengths, so a changed directory stops
  // the test here instead of failing case by case.
  ASSERT_EQ(dir29.size(), 29u);
  ASSERT_EQ(dir120.size(), 120u);
  struct Case {
    std::string message;
    std::string laid_out;
  };
  // In the first case the path and its colon end at column 50 and the reason would carry the line
  // to 101, so the break comes after the colon. With xterm-ghostty the line would be 83 wide and
  // breaks after the semicolon at 57, although more words would fit. With forty t's that semicolon
  // falls at column 84, so the line breaks after "known" at 78. The line ending in the two-byte
  // character is 81 bytes but 80 columns, so a count of bytes would break it wrongly.
  const Case cases[] = {
      {"zanplay: " + dir29 + "/zanlib.exe: not a ZAN routine library (it carries no checksum)",
       "zanplay: " + dir29 + "/zanlib.exe:\n  not a ZAN routine library (it carries no checksum)"},
      {"zanplay: " + dir120 + "/zanlib.exe: not a ZAN routine library (it carries no checksum)",
       "zanplay:\n  " + dir120 +
           "/zanlib.exe:\n  not a ZAN routine library (it carries no checksum)"},
      {"zanplay: " + dir120 + "/zanlib.exe has no routine NOSUCH",
       "zanplay:\n  " + dir120 + "/zanlib.exe\n  has no routine NOSUCH"},
      {"zanplay: terminal type \"xterm-ghostty\" is not known here; it was shown as an xterm.\n"
       "  Its own description can be copied here from the machine the terminal runs on:\n",
       "zanplay: terminal type \"xterm-ghostty\" is not known here;\n  it was shown as an xterm.\n"
       "  Its own description can be copied here from the machine the terminal runs on:\n"},
      // Not at a clause that would leave a short line: at the last blank that fits.
      {"zanplay: terminal type \"" + std::string(40, 't') + "\" is not known here; it was shown",
       "zanplay: terminal type \"" + std::string(40, 't') +
           "\" is not known\n  here; it was shown"},
      // A line of 80 stays whole, the ninth character a two-byte one; one of 81 breaks.
      {"adieu: " + std::string(71, 'w') + " \xc3\xa9",
       "adieu: " + std::string(71, 'w') + " \xc3\xa9"},
      {"adieu: " + std::string(71, 'w') + " 81", "adieu: " + std::string(71, 'w') + "\n  81"},
      // A continued line keeps its own indent, two blanks deeper.
      {"    " + std::string(75, 'i') + " and more",
       "    " + std::string(75, 'i') + "\n      and more"},
      // A list of directories breaks between them; a wide one stands alone with its comma.
      {"zanplay: no zanlib.exe in " + dir120 + "/bin, " + dir29 + ", /usr/bin, /bin",
       "zanplay: no zanlib.exe in\n  " + dir120 + "/bin,\n  " + dir29 + ", /usr/bin, /bin"},
      {"adieu: no zanlib.exe in " + dir29 + "/bin, " + dir29 + ", /usr/local/bin, /usr/bin",
       "adieu: no zanlib.exe in " + dir29 + "/bin,\n  " + dir29 + ", /usr/local/bin, /usr/bin"},
      // A word wider than a line, a path or not, stands alone.
      {"zanplay: unknown option --" + std::string(90, 'o') + " given",
       "zanplay: unknown option\n  --" + std::string(90, 'o') + "\n  given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The whole string is compared, so the indent of continued lines and a line end at the close
    // of a message count too.
    EXPECT_EQ(zan::fit_message(c.message), c.laid_out);
  }
}

}  // namespace
