// The menu: a small table of entries, each a key, what it does and the routine it calls. An
// entry is offered only when the library has its routine, so entries can be listed here before
// their routines land in zanlib.exe.
#include "menu.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plain_number.h"
#include "routines.h"
#include "zan/runtime.h"

namespace zanplay {
namespace {

struct Entry {
  char key;
  std::string_view label;
  std::string_view routine;  // empty: quit
};

constexpr Entry kEntries[] = {
    {'B', "Sit down at the Banker's table", "BACC"},
    {'Q', "Quit", ""},
};

constexpr int kEscape = 27;

struct Offered {
  const Entry* entry;
  std::optional<Callable> routine;
};

std::vector<Offered> offered_entries(const zan::Library& library) {
  std::vector<Offered> offered;
  for (const Entry& entry : kEntries) {
    if (entry.routine.empty()) {
      offered.push_back({&entry, std::nullopt});
    } else if (library.has(entry.routine)) {
      offered.push_back({&entry, Callable(library, entry.routine)});
    }
  }
  return offered;
}

// Printed from the bottom row, line by line, so that what stood above scrolls up and stays.
void show(const std::vector<Offered>& offered, float credit) {
  zan::MOVE_CURSOR(24, 1);
  zan::PRINT_TEXT("", zan::LineEnd::End);
  zan::PRINT_TEXT("zanplay: the side programs of ZAN", zan::LineEnd::End);
  for (const Offered& o : offered) {
    zan::PRINT_TEXT("  " + std::string(1, o.entry->key) + "  " + std::string(o.entry->label),
                    zan::LineEnd::End);
  }
  zan::PRINT_TEXT("Credit " + plain_number(credit) + ". Your choice? ", zan::LineEnd::Stay);
}

// Waits for a key that chooses an entry; Esc chooses quitting. Other keys do nothing.
const Offered& choose(const std::vector<Offered>& offered) {
  for (;;) {
    const std::string key = zan::READ_KEYS(1);
    const int code = static_cast<unsigned char>(key.front());
    for (const Offered& o : offered) {
      const bool quits = !o.routine.has_value();
      if (std::toupper(code) == o.entry->key || (quits && code == kEscape)) {
        // Quitting leaves the line open, so that the credit said at the end follows it.
        zan::PRINT_TEXT(std::string(1, o.entry->key),
                        quits ? zan::LineEnd::Stay : zan::LineEnd::End);
        return o;
      }
    }
  }
}

}  // namespace

void run_menu(const zan::Library& library, float& credit) {
  const std::vector<Offered> offered = offered_entries(library);
  for (;;) {
    show(offered, credit);
    const Offered& chosen = choose(offered);
    if (!chosen.routine) return;
    chosen.routine->call(credit);
  }
}

}  // namespace zanplay
