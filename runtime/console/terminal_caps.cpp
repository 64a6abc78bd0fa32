// The output engine's capabilities read through the terminfo doorway, whichever doorway the
// build has (the terminfo database, or the browser's fixed xterm-256color description).
#include <cstdlib>

#include "terminal_output.h"
#include "terminfo.h"

namespace zan::detail {

TerminalCaps TerminalCaps::from_terminfo() {
  TerminalCaps caps;
  caps.cup = terminfo::string("cup");
  caps.csr = terminfo::string("csr");
  caps.ind = terminfo::string("ind");
  caps.ri = terminfo::string("ri");
  caps.indn = terminfo::string("indn");
  caps.rin = terminfo::string("rin");
  caps.sgr0 = terminfo::string("sgr0");
  caps.setaf = terminfo::string("setaf");
  caps.setab = terminfo::string("setab");
  caps.rev = terminfo::string("rev");
  caps.civis = terminfo::string("civis");
  caps.cnorm = terminfo::string("cnorm");
  caps.clear = terminfo::string("clear");
  caps.ed = terminfo::string("ed");
  caps.el = terminfo::string("el");
  caps.ech = terminfo::string("ech");
  caps.rep = terminfo::string("rep");
  caps.smacs = terminfo::string("smacs");
  caps.rmacs = terminfo::string("rmacs");
  caps.enacs = terminfo::string("enacs");
  if (terminfo::number("colors") < 8) {
    caps.setaf.clear();
    caps.setab.clear();
  }
  if (!caps.smacs.empty()) {
    const std::string pairs = terminfo::string("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const auto from = static_cast<unsigned char>(pairs[i]);
      const auto to = static_cast<unsigned char>(pairs[i + 1]);
      // Only printable characters: nothing we send may act as a control.
      if (from < 128 && to >= 0x20 && to < 0x7F) caps.acs[from] = static_cast<char>(to);
    }
  }
  caps.bce = terminfo::flag("bce");
  auto by_count = [](const std::string& cap, char final) {
    std::string two;
    terminfo::put(two, cap, 2);
    return two == std::string("\x1b[2") + final;
  };
  caps.scroll_anywhere = by_count(caps.indn, 'S') && by_count(caps.rin, 'T');
  std::string repeated;
  terminfo::put(repeated, caps.rep, 'x', 3);
  // GNU screen (which sets STY) ignores rep, also where TERM names a terminal that has it, as
  // with TERM=xterm-256color inside screen.
  caps.repeat_last = repeated == "x\x1b[2b" && std::getenv("STY") == nullptr;
  caps.last_cell_scrolls = terminfo::flag("am") && !terminfo::flag("xenl");
  return caps;
}

}  // namespace zan::detail
