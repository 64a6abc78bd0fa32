// Golden screens of adieu, shared by its headless and its end-to-end tests: rows 1 to 24 as a
// person sees them (row 25 is never written).
#pragma once

#include <array>
#include <string>

namespace zan::test {

// One whole row of 80 one-byte blanks. The parentheses matter: with braces, {80, ' '} would be
// read as a list of two characters, "P" and a blank, not as a count and a fill. The blanks are
// kept, so it equals a row read at full width, never one from trimmed_row, which would be empty.
inline const std::string kBlankRow(80, ' ');

// The farewell panel's first page over the closing bars, passport 123456.
inline const std::array<std::string, 24> kPanelPage1 = {
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╒═════════════════════════════════════════╕▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                         │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│       The Vale Beyond the Mirrors       │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                         │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│     Your passport number is 123456      │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    "                  │     Please make a note of it.           │                   ",
    "░░░░░░░░░░░░░░░░░░│                                         │░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░│                                         │░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░│           Hit a key to continue...      │░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░│                                         │░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░╘═════════════════════════════════════════╛░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    "                                                                                ",
};

// Rows 12 and 13 of the second and the third page; the rest stays as on the first.
inline const std::array<std::string, 2> kPanelPage2 = {
    "                  │     Having graduated from the world of  │                   ",
    "░░░░░░░░░░░░░░░░░░│     ZAN, you are now a MAGUS.           │░░░░░░░░░░░░░░░░░░░",
};
// Index 0 stands for row 12 and index 1 for row 13, that is kPanelPage1[11] and [12]; a check of
// this page has to swap both, since the first page has other text in row 12 and none in row 13.
// The margins differ because row 12 is the blank gap between the dark and the light bars. The
// panel's borders are in columns 19 and 61, which leaves 41 columns; the text starts in column 25,
// and the longer line here, 35 characters, ends one column short of the border.
inline const std::array<std::string, 2> kPanelPage3 = {
    "                  │     You may like to run a MAGUS program │                   ",
    "░░░░░░░░░░░░░░░░░░│     in a moment, but first...           │░░░░░░░░░░░░░░░░░░░",
};

// Index r - 1 holds row r, padded to 80 columns, so trailing blanks and the doubled blanks inside
// the justified lines count in a comparison. In row 13 each doubled backslash is one character on
// the screen, so that source line is three characters longer than its neighbours. Keep all 24
// entries: with one too few the array still compiles, and its last row becomes an empty string
// instead of 80 blanks.
inline const std::array<std::string, 24> kIntroduction = {
    "The Academy of Quillmere, and the art of a MAGUS                                ",
    "────────────────────────────────────────────────────────────────────────────────",
    "                                                                                ",
    "In Quillmere's Academy, worlds are made and re-made.  Great caution is required ",
    "throughout this operation, and we recommend that -  before exercising a MAGUS's ",
    "power for the first time -  you ensure you have a copy of the original world of ",
    "ZAN somewhere safe.   Why?  Because the power of a MAGUS is such that he or she ",
    "can very easily make a nasty mess of a whole world,  and you may need to reload ",
    "the original world of ZAN.                                                      ",
    "       So, we recommend that you do this -  create a directory with a name such ",
    "as ZAN2,  and copy to that directory all of ZAN's files, i.e. ZAN*.* and *.ZAN. ",
    "Then - whatever sort of mess you make of ZAN's world -  you can restore the old ",
    "world by merely typing COPY \\ZAN2\\*.* \\ZAN.                                     ",
    "                                                                                ",
    "       A MAGUS's powers are these - to rename and edit Locations, Objects, Room ",
    "Contents, and Mobiles;  to award players points and to equip them with objects; ",
    "to edit ZAN's messages;   in other words, to create your own version of the ZAN ",
    "world.  Several maps of the original world will also be available.              ",
    "                                                                                ",
    "       To run the MAGUS program,  all you have to do is to type MAGUS at the C> ",
    "command prompt, and to enter your passport number.                              ",
    "                                                                                ",
    "Please type R to review this Introduction, or ESC to exit...                    ",
    "                                                                                ",
};

// Written out because the glyph takes three bytes in UTF-8, so a count and a single char cannot
// build it as they do kBlankRow. The row is 80 columns but 240 bytes: size() and substr() do not
// count columns here. It equals rows 1 to 6 of kPanelPage1, above the panel.
inline const std::string kDarkBar =
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓";
// The lower bar's full row, equal to rows 18 to 23 of kPanelPage1, below the panel; in rows 13 to
// 17 the panel covers its middle.
inline const std::string kLightBar =
    "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░";

}  // namespace zan::test
