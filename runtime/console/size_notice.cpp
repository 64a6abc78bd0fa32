// The notice for a terminal too small for the screen: its text, its lines, and the bytes that
// show it on the bottom rows and take it away.
#include "size_notice.h"

#include <algorithm>

#include "capability.h"

namespace zan::detail {

std::string size_notice_text(int cols, int rows, std::string_view how_to_leave) {
  std::string text = "ZAN needs a terminal of at least " + std::to_string(kLeastCols) +
                     " columns and " + std::to_string(kLeastRows) + " rows; this one is " +
                     std::to_string(cols) + "x" + std::to_string(rows) + ".";
  text += " Make the window larger to go on";
  text += how_to_leave;
  text += '.';
  return text;
}

// Broken between words to the terminal's width, so that no line wraps by itself.
std::vector<std::string> notice_lines(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 1));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(' ', start);
    if (stop == std::string_view::npos) stop = text.size();
    std::string word(text.substr(start, stop - start));
    for (char& c : word) {
      if (c < 0x20 || c >= 0x7F) c = ' ';
    }
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word.substr(0, columns);
    start = stop + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int append_notice(const TerminalCaps& caps, const std::vector<std::string>& lines, int rows,
                  int cols, int shown_rows, std::string& out) {
  rows = std::max(rows, 1);
  const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
  const int taken =
      std::min(std::max(static_cast<int>(lines.size()), shown_rows), rows);  // rows to write
  // New rows for the notice come from below: what the terminal showed moves up, not away.
  put_capability(out, caps.cup, rows - 1, 0);
  for (int i = shown_rows; i < taken; ++i) out += '\n';
  const int blank_rows = taken - static_cast<int>(lines.size());  // above a shorter notice
  for (int i = 0; i < taken; ++i) {
    put_capability(out, caps.cup, rows - taken + i, 0);
    std::size_t written = 0;
    if (i >= blank_rows) {
      const std::string& text_of_row = lines[static_cast<std::size_t>(i - blank_rows)];
      out += text_of_row;
      written = text_of_row.size();
    }
    // After a line as wide as the terminal the cursor waits on its last column, where an erase
    // would take that character; such a line has nothing to erase.
    if (written < width) put_capability(out, caps.el);
  }
  return taken;
}

void append_notice_gone(const TerminalCaps& caps, int rows, std::string& out) {
  rows = std::max(rows, 1);
  put_capability(out, caps.cup, rows - 1, 0);
  out.append(static_cast<std::size_t>(rows), '\n');
}

}  // namespace zan::detail
