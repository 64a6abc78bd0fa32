// The layout of a program's messages on standard error: within the 80 columns of the terminal
// the message is read on, broken at blanks, never inside a path.
#include <string>
#include <string_view>
#include <vector>

#include "zan/errors.h"

namespace zan {
namespace {

constexpr std::size_t kColumns = 80;
// A line is ended at a seam (": ", "; ") rather than at its last blank when it is still at least
// this wide there.
constexpr std::size_t kSeamColumns = kColumns / 2;

// One column per character of UTF-8; a double-width one, rare in what a message quotes (a path,
// a terminal type), counts as one.
std::size_t columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A piece between blanks where the line may break, with the blanks before it.
struct Unit {
  std::string_view blanks;
  std::string_view text;
  bool ends_a_clause() const { return text.ends_with(':') || text.ends_with(';'); }
};

// Whether the line may break at each of its characters (at a blank): not inside a path, which
// in a part of the line between ": " seams runs from the first word holding a '/' to the last,
// but for the blank after a comma that comes before a path, as in a list of them.
std::vector<bool> breakable_blanks(std::string_view line) {
  std::vector<bool> breakable(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) breakable[i] = line[i] == ' ';
  std::size_t part = 0;
  while (part < line.size()) {
    std::size_t end = line.find(": ", part);
    end = end == std::string_view::npos ? line.size() : end + 1;
    const std::string_view text = line.substr(part, end - part);
    const std::size_t first_slash = text.find('/');
    if (first_slash != std::string_view::npos) {
      const std::size_t last_slash = text.rfind('/');
      const std::size_t word_start = text.rfind(' ', first_slash);
      const std::size_t from = word_start == std::string_view::npos ? 0 : word_start + 1;
      std::size_t to = text.find(' ', last_slash);
      if (to == std::string_view::npos) to = text.size();
      for (std::size_t i = from; i < to; ++i) breakable[part + i] = false;
      // A list of paths ("/a, /b, /usr/bin") breaks between them, each path still whole.
      for (std::size_t i = from + 1; i + 1 < to; ++i) {
        if (text[i] == ' ' && text[i - 1] == ',' && text[i + 1] == '/') breakable[part + i] = true;
      }
    }
    part = end;
  }
  return breakable;
}

std::vector<Unit> units_of(std::string_view body) {
  const std::vector<bool> breakable = breakable_blanks(body);
  std::vector<Unit> units;
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t blanks_start = i;
    while (i < body.size() && breakable[i]) ++i;
    const std::size_t text_start = i;
    while (i < body.size() && !breakable[i]) ++i;
    if (text_start == i) {  // blanks at the end of the line stay with its last piece
      if (!units.empty()) {
        const char* start = units.back().text.data();
        units.back().text =
            std::string_view(start, static_cast<std::size_t>(body.data() + i - start));
      }
      break;
    }
    units.push_back({body.substr(blanks_start, text_start - blanks_start),
                     body.substr(text_start, i - text_start)});
  }
  return units;
}

void lay_out_line(std::string_view line, std::string& out) {
  if (columns(line) <= kColumns) {
    out += line;
    return;
  }
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) {
    out += line;
    return;
  }
  const std::vector<Unit> units = units_of(line.substr(indent));
  std::string lead(indent, ' ');
  std::size_t i = 0;
  while (i < units.size()) {
    if (i > 0) out += '\n';
    std::size_t width = lead.size() + columns(units[i].text);
    std::size_t end = i + 1;
    std::size_t seam = units[i].ends_a_clause() ? end : 0;
    std::size_t seam_width = width;
    while (end < units.size() &&
           width + columns(units[end].blanks) + columns(units[end].text) <= kColumns) {
      width += columns(units[end].blanks) + columns(units[end].text);
      ++end;
      if (units[end - 1].ends_a_clause()) {
        seam = end;
        seam_width = width;
      }
    }
    if (end < units.size() && seam > i && seam < end && seam_width >= kSeamColumns) end = seam;
    out += lead;
    out += units[i].text;
    for (std::size_t j = i + 1; j < end; ++j) {
      out += units[j].blanks;
      out += units[j].text;
    }
    i = end;
    lead.assign(indent + 2, ' ');
  }
}

}  // namespace

std::string fit_message(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lay_out_line(text.substr(start, end == std::string_view::npos ? text.npos : end - start), out);
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace zan
