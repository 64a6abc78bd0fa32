// Terminal descriptions as plain values (the string, flag and number capabilities by their
// terminfo names) and the expansion of parameterised strings as tparm and tputs make them, so
// that what the console sends and reads needs no terminfo database.
#include "capability.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::detail {
namespace {

// Numbers are 32-bit two's complement, as in tparm: what leaves that range wraps around, so
// that no description, however crafted, overflows.
int wrapped(std::int64_t value) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// A quotient and a remainder by 0 are 0; the least number divided by -1 wraps to itself, with
// remainder 0, where the processor would trap.
int quotient_of(int a, int b) {
  if (b == 0) return 0;
  return b == -1 ? wrapped(-static_cast<std::int64_t>(a)) : a / b;
}

int remainder_of(int a, int b) {
  return b == 0 || b == -1 ? 0 : a % b;
}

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

// The one shape most parameterised capabilities share: ESC [, one or two numbers (each one more
// with %i) and a final character, as cup, csr, ech, indn and rin are on the terminals met. It is
// expanded at a small part of the cost of the general language: the console sends one for
// nearly every update. False for any other form.
bool put_ecma(std::string& out, std::string_view cap, int p1, int p2) {
  if (!cap.starts_with("\x1b[")) return false;
  cap.remove_prefix(2);
  const bool plus_one = cap.starts_with("%i");
  if (plus_one) cap.remove_prefix(2);
  if (!cap.starts_with("%p1%d")) return false;
  cap.remove_prefix(5);
  const bool second = cap.starts_with(";%p2%d");
  if (second) cap.remove_prefix(6);
  if (cap.size() != 1 || cap[0] < 0x40 || cap[0] > 0x7E) return false;
  const int add = plus_one ? 1 : 0;
  out += "\x1b[";
  out += std::to_string(wrapped(std::int64_t{p1} + add));
  if (second) {
    out += ';';
    out += std::to_string(wrapped(std::int64_t{p2} + add));
  }
  out += cap[0];
  return true;
}

// tparm's stack language: %i, %p1-%p9, %d, %c, %{n}, %'c', arithmetic, comparisons and
// %? %t %e %;.
void expand(std::string& out, std::string_view text, int p1, int p2) {
  int params[9] = {p1, p2, 0, 0, 0, 0, 0, 0, 0};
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
        params[0] = wrapped(std::int64_t{params[0]} + 1);
        params[1] = wrapped(std::int64_t{params[1]} + 1);
        break;
      case 'p':
        if (i < text.size() && text[i] >= '1' && text[i] <= '9') stack.push(params[text[i] - '1']);
        ++i;
        break;
      case '{': {
        std::uint32_t value = 0;  // any number of digits, wrapping
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
          value = value * 10 + static_cast<std::uint32_t>(text[i++] - '0');
        }
        if (i < text.size() && text[i] == '}') ++i;
        stack.push(static_cast<int>(value));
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
            r = wrapped(std::int64_t{a} + b);
            break;
          case '-':
            r = wrapped(std::int64_t{a} - b);
            break;
          case '*':
            r = wrapped(std::int64_t{a} * b);
            break;
          case '/':
            r = quotient_of(a, b);
            break;
          case 'm':
            r = remainder_of(a, b);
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
}

// Padding, $<N> with an optional point, * and /: a delay that tputs sends as pad characters
// only at a known line speed, which a terminal on a pseudo-terminal or a console never has.
// Returns the index just past it, or `at` when no well-formed padding starts there.
std::size_t skip_padding(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "$<") return at;
  std::size_t i = at + 2;
  bool digits = false;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
    digits = digits || text[i] != '.';
    ++i;
  }
  while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
  if (!digits || i >= text.size() || text[i] != '>') return at;
  return i + 1;
}

}  // namespace

std::string TerminalDescription::string(std::string_view name) const {
  const auto found = strings.find(name);
  return found != strings.end() ? found->second : std::string();
}

bool TerminalDescription::flag(std::string_view name) const {
  return flags.find(name) != flags.end();
}

int TerminalDescription::number(std::string_view name) const {
  const auto found = numbers.find(name);
  return found != numbers.end() ? found->second : -1;
}

void put_capability(std::string& out, std::string_view capability, int p1, int p2) {
  if (capability.empty() || put_ecma(out, capability, p1, p2)) return;
  std::string expanded;
  if (capability.find('%') != std::string_view::npos) {
    expand(expanded, capability, p1, p2);
    capability = expanded;
  }
  for (std::size_t i = 0; i < capability.size();) {
    const std::size_t past = skip_padding(capability, i);
    if (past != i) {
      i = past;
    } else {
      out += capability[i++];
    }
  }
}

}  // namespace zan::detail
