// The terminal console without its screen: keys, modes, signals and the hand-back as ever, but
// the screen model is never drawn and nothing moves the cursor or sets a colour. For a console
// that tells the game in plain lines of text instead (the reader console).
#pragma once

#include <memory>
#include <string_view>

#include "key_decoder.h"
#include "locale_charset.h"
#include "zan/console.h"

namespace zan::detail {

class PlainTerminal : public DecodingConsole {
 public:
  // Sends `text` (bytes of the terminal's character set) as it is, as the frames are sent: a
  // signal that ends the program still ends it.
  virtual void write_text(std::string_view text) = 0;
  // What the terminal is taken to show, from the locale.
  virtual const LocaleCharset& locale() const = 0;
};

// The program's terminal, as terminal_console() opens it. Throws NoTerminal (a CannotRun) when
// there is none, or it is of a type unknown here.
std::unique_ptr<PlainTerminal> plain_terminal_console();

}  // namespace zan::detail
