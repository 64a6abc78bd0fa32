// xterm-256color without a terminfo database: the capabilities as a table, and tparm's little
// stack language for the parameterised ones.
#include "xterm_caps.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace zan::detail::xterm {
namespace {

struct Capability {
  const char* name;
  const char* value;
};

// ncurses 6.4's xterm-256color, the strings the output engine and the key decoder read.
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
};
// clang-format on

constexpr const char* kFlags[] = {"am", "bce", "xenl"};
constexpr int kColours = 256;

// The stack of tparm's language: numbers only, which is all these capabilities push.
class Stack {
 public:
  void push(int value) { values_.push_back(value); }
  int pop() {
    if (values_.empty()) return 0;
    const int value = values_.back();
    values_.pop_back();
    return value;
  }

 private:
  std::vector<int> values_;
};

// From `at` (just past a %? or %e branch not taken) to the %e or %; that ends it, skipping
// nested conditionals; returns the index just past that marker, with `ended_by` its letter.
std::size_t skip_branch(std::string_view text, std::size_t at, bool stop_at_else, char& ended_by) {
  int depth = 0;
  while (at + 1 < text.size()) {
    if (text[at] != '%') {
      ++at;
      continue;
    }
    const char op = text[at + 1];
    at += 2;
    if (op == '?') {
      ++depth;
    } else if (op == ';') {
      if (depth == 0) {
        ended_by = ';';
        return at;
      }
      --depth;
    } else if (op == 'e' && depth == 0 && stop_at_else) {
      ended_by = 'e';
      return at;
    }
  }
  ended_by = ';';
  return text.size();
}

}  // namespace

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
  return std::strcmp(name, "colors") == 0 ? kColours : -1;
}

std::string expand(const std::string& capability, int p1, int p2) {
  int params[9] = {p1, p2, 0, 0, 0, 0, 0, 0, 0};
  const std::string_view text = capability;
  std::string out;
  Stack stack;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    const char op = text[i + 1];
    i += 2;
    switch (op) {
      case '%':
        out += '%';
        break;
      case 'd':
        out += std::to_string(stack.pop());
        break;
      case 'c':
        out += static_cast<char>(stack.pop());
        break;
      case 'i':
        ++params[0];
        ++params[1];
        break;
      case 'p':
        if (i < text.size() && text[i] >= '1' && text[i] <= '9') stack.push(params[text[i] - '1']);
        ++i;
        break;
      case '{': {
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
          value = value * 10 + (text[i++] - '0');
        }
        if (i < text.size() && text[i] == '}') ++i;
        stack.push(value);
        break;
      }
      case '\'':
        if (i < text.size()) stack.push(static_cast<unsigned char>(text[i]));
        i += 2;  // the character and the closing quote
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O': {
        const int b = stack.pop();
        const int a = stack.pop();
        int r = 0;
        switch (op) {
          case '+':
            r = a + b;
            break;
          case '-':
            r = a - b;
            break;
          case '*':
            r = a * b;
            break;
          case '/':
            r = b != 0 ? a / b : 0;
            break;
          case 'm':
            r = b != 0 ? a % b : 0;
            break;
          case '&':
            r = a & b;
            break;
          case '|':
            r = a | b;
            break;
          case '^':
            r = a ^ b;
            break;
          case '=':
            r = a == b;
            break;
          case '<':
            r = a < b;
            break;
          case '>':
            r = a > b;
            break;
          case 'A':
            r = a != 0 && b != 0;
            break;
          default:
            r = a != 0 || b != 0;
            break;
        }
        stack.push(r);
        break;
      }
      case '!':
        stack.push(stack.pop() == 0);
        break;
      case '~':
        stack.push(~stack.pop());
        break;
      case '?':
      case ';':
        break;
      case 't': {
        // A false condition goes on after the matching %e (a further condition may follow it)
        // or %;.
        if (stack.pop() == 0) {
          char ended_by = ';';
          i = skip_branch(text, i, true, ended_by);
        }
        break;
      }
      case 'e': {
        // Reached at the end of a branch that was taken: the rest of the conditional is skipped.
        char ended_by = ';';
        i = skip_branch(text, i, false, ended_by);
        break;
      }
      default:
        break;  // a form these capabilities never use
    }
  }
  return out;
}

}  // namespace zan::detail::xterm
