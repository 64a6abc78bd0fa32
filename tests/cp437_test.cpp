// Code page 437: each code shows as its PC glyph, never a control, and every glyph maps back;
// the whole table is checked against the code page's published table (fixtures/cp437.tsv).
#include "zan/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One row of the code page's table: the code, its Unicode character, the glyph and its name.
struct TableRow {
  int code = -1;
  char32_t unicode = 0;
  std::string glyph;
  std::string name;
};

std::vector<TableRow> read_table() {
  std::ifstream in(std::string(ZAN_FIXTURES) + "/cp437.tsv");
  std::vector<TableRow> rows;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4 || fields[1].rfind("U+", 0) != 0) {
      ADD_FAILURE() << "a row of the table that reads otherwise: " << line;
      continue;
    }
    rows.push_back({std::stoi(fields[0], nullptr, 16),
                    static_cast<char32_t>(std::stoul(fields[1].substr(2), nullptr, 16)), fields[2],
                    fields[3]});
  }
  return rows;
}

// Every code against the table: controls and the high half show as their PC glyphs, and each
// glyph but code 0's (a blank, like code 32) maps back to its code.
TEST(Cp437, EveryCodeShowsAsTheGlyphOfTheTable) {
  const std::vector<TableRow> table = read_table();
  ASSERT_EQ(table.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    const TableRow& row = table[static_cast<std::size_t>(code)];
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.code, code);
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(static_cast<std::uint32_t>(zan::cp437_unicode(byte)),
              static_cast<std::uint32_t>(row.unicode));
    EXPECT_EQ(zan::cp437_utf8(byte), row.glyph);
    if (code != 0) {
      EXPECT_EQ(zan::cp437_code(row.unicode), code);
    }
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
