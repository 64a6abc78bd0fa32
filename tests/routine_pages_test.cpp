// zan(3) describes every routine of zanlib.exe's table and no other, each with the signature the
// table gives it: a routine added to the table without its page fails here, and so does a page
// left behind by a routine taken out or given another signature.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "support/files.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

// Whether `text` at `at` begins with `word` as a whole word.
bool word_at(const std::string& text, std::size_t at, std::string_view word) {
  const auto is_word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  return text.compare(at, word.size(), word) == 0 &&
         (at + word.size() == text.size() || !is_word(text[at + word.size()]));
}

// A signature as the page writes it, "void(std::int16_t& interrupt, zan::Registers& in, ...)",
// in the table's form, "void(int16&,Registers&,...)": no namespaces, the fixed-width integers
// without their "_t", no parameter names, no blanks.
std::string table_form(const std::string& signature) {
  std::string out;
  for (std::size_t i = 0; i < signature.size();) {
    const char c = signature[i];
    if (signature.compare(i, 5, "std::") == 0 || signature.compare(i, 5, "zan::") == 0) {
      i += 5;
    } else if (c == '&') {
      out += c;  // the parameter's name, if any, up to the next ',' or ')'
      for (++i; i < signature.size() && signature[i] != ',' && signature[i] != ')';) ++i;
    } else if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '_' && word_at(signature, i, "_t") && i > 0 &&
               std::isdigit(static_cast<unsigned char>(signature[i - 1]))) {
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The routines of the page's "Routines" section: each `.B "NAME  SIGNATURE"` of a .TP or .TQ
// entry, by name.
std::map<std::string, std::string> routines_on_the_page(const std::string& page) {
  std::map<std::string, std::string> routines;
  std::istringstream lines(page);
  std::string line;
  bool in_section = false;
  bool entry = false;
  const std::string opening = ".B \"";
  while (std::getline(lines, line)) {
    if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) {
      in_section = line == ".SS Routines";
      continue;
    }
    if (!in_section) continue;
    if (line == ".TP" || line == ".TQ") {
      entry = true;
      continue;
    }
    if (entry && line.rfind(opening, 0) == 0 && line.size() > opening.size() + 1 &&
        line.back() == '"') {
      const std::string text = line.substr(opening.size(), line.size() - opening.size() - 1);
      const auto gap = text.find("  ");
      if (gap != std::string::npos) {
        const auto signature = text.find_first_not_of(' ', gap);
        if (signature != std::string::npos) {
          routines[text.substr(0, gap)] = table_form(text.substr(signature));
        }
      }
    }
    entry = false;
  }
  return routines;
}

TEST(RoutinePages, TheFormOfASignatureIsTheTables) {
  EXPECT_EQ(table_form("void(std::int16_t& interrupt, zan::RegistersX& in, zan::RegistersX& out)"),
            "void(int16&,RegistersX&,RegistersX&)");
  EXPECT_EQ(table_form("void(float& credit)"), "void(float&)");
  EXPECT_EQ(table_form("void()"), "void()");
}

TEST(RoutinePages, ZanThreeDescribesEveryRoutineOfTheTableAndNoOther) {
  const std::map<std::string, std::string> described =
      routines_on_the_page(zan::test::read_bytes(ZAN_MAN_DIR "/zan.3"));
  ASSERT_FALSE(described.empty()) << "no routine found in the Routines section of zan.3";

  const zan::Library lib =
      zan::load_zanlib(std::string(ZAN_BIN_DIR) + "/zanlib.exe", ZANLIB_BUILD_ID);
  std::map<std::string, std::string> in_the_table;
  for (std::uint32_t i = 0; i < lib.table().count; ++i) {
    const zan::Routine& routine = lib.table().routines[i];
    in_the_table[routine.name] = routine.signature;
  }
  EXPECT_EQ(described, in_the_table);
}

}  // namespace
