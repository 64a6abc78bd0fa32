// xterm-256color without a terminfo database: the capabilities as a table.
#include "xterm_caps.h"

#include <cstring>
#include <string_view>

namespace zan::detail::xterm {
namespace {

struct Capability {
  const char* name;
  // Stored unexpanded, with its terminfo parameter codes: cup with row 4 and column 9 becomes ESC
  // [5;10H, since %i adds one to both parameters.
  const char* value;
};

// ncurses 6.4's xterm-256color, the strings the output engine and the key decoder read, and
// the extended ones the terminal console reads: bracketed paste on and off (BE, BD).
// clang-format off
constexpr Capability kStrings[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"csr", "\x1b[%i%p1%d;%p2%dr"},
    {"ind", "\x0a"},
    {"ri", "\x1bM"},
    {"indn", "\x1b[%p1%dS"},
    {"rin", "\x1b[%p1%dT"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"rev", "\x1b[7m"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?12l\x1b[?25h"},
    {"clear", "\x1b[H\x1b[2J"},
    {"ed", "\x1b[J"},
    {"el", "\x1b[K"},
    {"ech", "\x1b[%p1%dX"},
    {"smacs", "\x1b(0"},
    {"rmacs", "\x1b(B"},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"smkx", "\x1b[?1h\x1b="},
    {"rmkx", "\x1b[?1l\x1b>"},
    {"kent", "\x1bOM"},
    {"kbs", "\x7f"},
    {"kcuu1", "\x1bOA"},
    {"kcud1", "\x1bOB"},
    {"kcub1", "\x1bOD"},
    {"kcuf1", "\x1bOC"},
    {"khome", "\x1bOH"},
    {"kend", "\x1bOF"},
    {"kich1", "\x1b[2~"},
    {"kdch1", "\x1b[3~"},
    {"kpp", "\x1b[5~"},
    {"knp", "\x1b[6~"},
    {"kcbt", "\x1b[Z"},
    {"kbeg", "\x1bOE"},
    {"ka1", "\x1bOw"},
    {"ka3", "\x1bOy"},
    {"kb2", "\x1bOu"},
    {"kc1", "\x1bOq"},
    {"kc3", "\x1bOs"},
    {"kf1", "\x1bOP"},
    {"kf2", "\x1bOQ"},
    {"kf3", "\x1bOR"},
    {"kf4", "\x1bOS"},
    {"kf5", "\x1b[15~"},
    {"kf6", "\x1b[17~"},
    {"kf7", "\x1b[18~"},
    {"kf8", "\x1b[19~"},
    {"kf9", "\x1b[20~"},
    {"kf10", "\x1b[21~"},
    {"kf11", "\x1b[23~"},
    {"kf12", "\x1b[24~"},
    {"kf13", "\x1b[1;2P"},
    {"kf14", "\x1b[1;2Q"},
    {"kf15", "\x1b[1;2R"},
    {"kf16", "\x1b[1;2S"},
    {"kf17", "\x1b[15;2~"},
    {"kf18", "\x1b[17;2~"},
    {"kf19", "\x1b[18;2~"},
    {"kf20", "\x1b[19;2~"},
    {"kf21", "\x1b[20;2~"},
    {"kf22", "\x1b[21;2~"},
    {"kf23", "\x1b[23;2~"},
    {"kf24", "\x1b[24;2~"},
    {"kf25", "\x1b[1;5P"},
    {"kf26", "\x1b[1;5Q"},
    {"kf27", "\x1b[1;5R"},
    {"kf28", "\x1b[1;5S"},
    {"kf29", "\x1b[15;5~"},
    {"kf30", "\x1b[17;5~"},
    {"kf31", "\x1b[18;5~"},
    {"kf32", "\x1b[19;5~"},
    {"kf33", "\x1b[20;5~"},
    {"kf34", "\x1b[21;5~"},
    {"kf35", "\x1b[23;5~"},
    {"kf36", "\x1b[24;5~"},
    {"kf37", "\x1b[1;6P"},
    {"kf38", "\x1b[1;6Q"},
    {"kf39", "\x1b[1;6R"},
    {"kf40", "\x1b[1;6S"},
    {"kf41", "\x1b[15;6~"},
    {"kf42", "\x1b[17;6~"},
    {"kf43", "\x1b[18;6~"},
    {"kf44", "\x1b[19;6~"},
    {"kf45", "\x1b[20;6~"},
    {"kf46", "\x1b[21;6~"},
    {"kf47", "\x1b[23;6~"},
    {"kf48", "\x1b[24;6~"},
    {"kf49", "\x1b[1;3P"},
    {"kf50", "\x1b[1;3Q"},
    {"kf51", "\x1b[1;3R"},
    {"kf52", "\x1b[1;3S"},
    {"kf53", "\x1b[15;3~"},
    {"kf54", "\x1b[17;3~"},
    {"kf55", "\x1b[18;3~"},
    {"kf56", "\x1b[19;3~"},
    {"kf57", "\x1b[20;3~"},
    {"kf58", "\x1b[21;3~"},
    {"kf59", "\x1b[23;3~"},
    {"kf60", "\x1b[24;3~"},
    {"kf61", "\x1b[1;4P"},
    {"kf62", "\x1b[1;4Q"},
    {"kf63", "\x1b[1;4R"},
    {"BE", "\x1b[?2004h"},
    {"BD", "\x1b[?2004l"},
};
// clang-format on

constexpr const char* kFlags[] = {"am", "bce", "xenl"};
// Must agree with the branches of setaf and setab, whose last form (38;5;n or 48;5;n) serves
// indexes 16 to 255. Index 12 takes the middle branch of setaf: 9 followed by 12 - 8 gives ESC
// [94m.
constexpr int kColours = 256;

}  // namespace

// Scans the table in order and returns the first exact, case-sensitive match. The result points at
// a string literal, so it stays valid for the whole run and must not be freed.
const char* string(const char* name) {
  for (const auto& cap : kStrings) {
    if (std::strcmp(cap.name, name) == 0) return cap.value;
  }
  return nullptr;
}

bool flag(const char* name) {
  for (const char* known : kFlags) {
    if (std::strcmp(known, name) == 0) return true;
  }
  return false;
}

int number(const char* name) {
  // The only numeric capability known here; a new one must be added both here and in description.
  return std::strcmp(name, "colors") == 0 ? kColours : -1;
}

TerminalDescription description() {
  TerminalDescription described;
  // A later change to the returned value leaves the table as it is.
  for (const auto& cap : kStrings) described.strings.emplace(cap.name, cap.value);
  for (const char* name : kFlags) described.flags.emplace(name);
  // Uses the same constant as number, so the two answers cannot differ.
  described.numbers.emplace("colors", kColours);
  return described;
}

}  // namespace zan::detail::xterm
