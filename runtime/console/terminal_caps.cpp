// The output engine's capabilities taken from a terminal's description, however it was had.
#include "capability.h"
#include "terminal_output.h"

namespace zan::detail {

TerminalCaps TerminalCaps::from_description(const TerminalDescription& terminal,
                                            bool inside_screen) {
  TerminalCaps caps;
  caps.cup = terminal.string("cup");
  caps.csr = terminal.string("csr");
  caps.ind = terminal.string("ind");
  caps.ri = terminal.string("ri");
  caps.indn = terminal.string("indn");
  caps.rin = terminal.string("rin");
  caps.sgr0 = terminal.string("sgr0");
  caps.setaf = terminal.string("setaf");
  caps.setab = terminal.string("setab");
  caps.rev = terminal.string("rev");
  caps.civis = terminal.string("civis");
  caps.cnorm = terminal.string("cnorm");
  caps.clear = terminal.string("clear");
  caps.ed = terminal.string("ed");
  caps.el = terminal.string("el");
  caps.ech = terminal.string("ech");
  caps.rep = terminal.string("rep");
  caps.smacs = terminal.string("smacs");
  caps.rmacs = terminal.string("rmacs");
  caps.enacs = terminal.string("enacs");
  if (terminal.number("colors") < 8) {
    caps.setaf.clear();
    caps.setab.clear();
  }
  if (!caps.smacs.empty()) {
    const std::string pairs = terminal.string("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const auto from = static_cast<unsigned char>(pairs[i]);
      const auto to = static_cast<unsigned char>(pairs[i + 1]);
      // Only printable characters: nothing we send may act as a control.
      if (from < 128 && to >= 0x20 && to < 0x7F) caps.acs[from] = static_cast<char>(to);
    }
  }
  caps.bce = terminal.flag("bce");
  auto by_count = [](const std::string& cap, char final) {
    std::string two;
    put_capability(two, cap, 2);
    return two == std::string("\x1b[2") + final;
  };
  caps.scroll_anywhere = by_count(caps.indn, 'S') && by_count(caps.rin, 'T');
  std::string repeated;
  put_capability(repeated, caps.rep, 'x', 3);
  // GNU screen ignores rep, also where TERM names a terminal that has it, as with
  // TERM=xterm-256color inside screen.
  caps.repeat_last = repeated == "x\x1b[2b" && !inside_screen;
  caps.last_cell_scrolls = terminal.flag("am") && !terminal.flag("xenl");
  return caps;
}

}  // namespace zan::detail
