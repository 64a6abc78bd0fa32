// The reader console: at each wait for a key, what the narration has to say, as plain lines
// that scroll like a chat (the question last, the cursor after it, and what is typed into a line
// echoed there); never a cursor move, a colour or a glyph the locale's character set lacks.
// Keys, modes, signals and the hand-back are the terminal console's, which draws no screen here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "glyph_stand_ins.h"
#include "plain_terminal.h"
#include "zan/console.h"
#include "zan/cp437.h"
#include "zan/errors.h"

namespace zan {
namespace detail {
namespace {

class ReaderConsole final : public ForwardingConsole {
 public:
  ReaderConsole(std::unique_ptr<PlainTerminal> terminal, std::function<Narration()> narration)
      : ForwardingConsole(std::move(terminal)),
        terminal_(static_cast<PlainTerminal&>(wrapped())),
        narration_(std::move(narration)) {}

  Key read_key(Screen& screen) override {
    say(narration_());
    return ForwardingConsole::read_key(screen);
  }

  void finish(Screen& screen) override {
    if (!finished_) {
      finished_ = true;
      say(narration_());  // the terminal ends the last line as it is given back
    }
    ForwardingConsole::finish(screen);
  }

 private:
  // A text of code page 437 as the terminal shows it: UTF-8, or the locale's own byte, or a
  // plain ASCII character in its place.
  std::string shown(std::string_view text) const {
    const LocaleCharset& locale = terminal_.locale();
    std::string out;
    for (const char c : text) {
      const auto code = static_cast<std::uint8_t>(c);
      if (code >= 32 && code < 127) {
        out += c;
      } else if (locale.utf8) {
        out += cp437_utf8(code);
      } else if (locale.charset[code] != 0) {
        out += static_cast<char>(locale.charset[code]);
      } else {
        out += ascii_stand_in(code);
      }
    }
    return out;
  }

  void say(const Narration& said) {
    std::string out;
    if (said.says_something()) {
      if (spoken_) out += "\r\n\r\n";  // the last question's line ended, then a blank line
      std::string_view between;
      for (const std::string& line : said.lines) {
        out += std::string(between) + shown(line);
        between = "\r\n";
      }
      if (!said.question.empty()) out += std::string(between) + shown(said.question);
      spoken_ = true;
      echoed_.clear();
    }
    if (said.line) echo(said.typed, out);
    if (!out.empty()) terminal_.write_text(out);
  }

  // The line being typed, after the question: Backspace takes back what was echoed.
  void echo(const std::string& typed, std::string& out) {
    std::size_t same = 0;
    while (same < typed.size() && same < echoed_.size() && typed[same] == echoed_[same]) ++same;
    for (std::size_t i = same; i < echoed_.size(); ++i) out += "\b \b";
    out += shown(std::string_view(typed).substr(same));
    echoed_ = typed;
  }

  PlainTerminal& terminal_;  // the console wrapped, which owns it
  std::function<Narration()> narration_;
  std::string echoed_;
  bool spoken_ = false;
  bool finished_ = false;
};

}  // namespace
}  // namespace detail

ConsoleFactory reader_console_told(std::function<Narration()> narration) {
  return [narration = std::move(narration)]() -> std::unique_ptr<Console> {
    if (!narration) throw CannotRun("no narration to read");
    return std::make_unique<detail::ReaderConsole>(detail::plain_terminal_console(), narration);
  };
}

}  // namespace zan
