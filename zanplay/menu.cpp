// The menu: a small table of entries, each a key, what it does and the routine it calls. An
// entry is offered only when the library has its routine, so entries can be listed here before
// their routines land in zanlib.exe. Like the game's main program, it starts with the title.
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

enum class Action { Call, Graduate, Quit };

struct Entry {
  char key = 0;
  std::string_view label;
  Action action = Action::Quit;
  std::string_view routine;  // the routine an entry of Action::Call calls
};

constexpr std::string_view kTitle = "MIN";

constexpr Entry kEntries[] = {
    {'B', "Sit down at the Banker's table", Action::Call, "BACC"},
    {'K', "Edit the keys", Action::Call, "KEYS"},
    {'T', "Show the title", Action::Call, kTitle},
    {'G', "Graduate: take leave with adieu", Action::Graduate, ""},
    {'Q', "Quit", Action::Quit, ""},
};

struct Offered {
  const Entry* entry = nullptr;
  std::optional<Callable> routine;
};

std::vector<Offered> offered_entries(const zan::Library& library, bool offer_graduate) {
  std::vector<Offered> offered;
  for (const Entry& entry : kEntries) {
    if (entry.action == Action::Quit || (entry.action == Action::Graduate && offer_graduate)) {
      offered.push_back({&entry, std::nullopt});
    } else if (entry.action == Action::Call && library.has(entry.routine)) {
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
  zan::narrate("zanplay: the side programs of ZAN");
  for (const Offered& o : offered) {
    zan::PRINT_TEXT("  " + std::string(1, o.entry->key) + "  " + std::string(o.entry->label),
                    zan::LineEnd::End);
    zan::narrate(std::string(1, o.entry->key) + ": " + std::string(o.entry->label));
  }
  const std::string question = "Credit " + plain_number(credit) + ". Your choice? ";
  zan::PRINT_TEXT(question, zan::LineEnd::Stay);
  zan::narrate_question(question);
}

// A key as pressed, for the menu and the title: what is left of a key's text that a routine's
// question began to type is dropped, so it types nothing into a routine chosen after it.
zan::Key take_pressed_key() {
  const zan::Key key = zan::read_pressed_key();
  zan::drop_typed_text();
  return key;
}

// Waits for a key that chooses an entry; Esc chooses quitting. Other keys do nothing. Keys are
// read as pressed: a function key types nothing here, so the texts the player put on the keys
// never choose an entry.
const Offered& choose(const std::vector<Offered>& offered) {
  for (;;) {
    const zan::Key key = take_pressed_key();
    if (key.kind != zan::KeyKind::Char && key.kind != zan::KeyKind::Escape) continue;
    const int code = key.code;
    for (const Offered& o : offered) {
      const bool quits = o.entry->action == Action::Quit;
      if (std::toupper(code) == o.entry->key || (quits && code == zan::kEscCode)) {
        // Quitting leaves the line open, so that the credit said at the end follows it.
        zan::PRINT_TEXT(std::string(1, o.entry->key),
                        quits ? zan::LineEnd::Stay : zan::LineEnd::End);
        return o;
      }
    }
  }
}

// MIN returns with the title drawn; it stays until the player presses a key: a paste is none,
// and is dropped as at every one-key question. Then the menu starts on a clear screen with the
// cursor back.
void show_title(const Callable& title, float& credit) {
  title.call(credit);
  while (take_pressed_key().kind == zan::KeyKind::Pasted) {
  }
  zan::CLEAR_SCREEN();
  zan::SHOW_CURSOR(true);
}

}  // namespace

MenuEnd run_menu(const zan::Library& library, float& credit, bool offer_graduate) {
  const std::vector<Offered> offered = offered_entries(library, offer_graduate);
  for (const Offered& o : offered) {
    if (o.entry->routine == kTitle) show_title(*o.routine, credit);
  }
  for (;;) {
    show(offered, credit);
    const Offered& chosen = choose(offered);
    if (chosen.entry->action == Action::Quit) return MenuEnd::Quit;
    if (chosen.entry->action == Action::Graduate) return MenuEnd::Graduate;
    if (chosen.entry->routine == kTitle) {
      show_title(*chosen.routine, credit);
    } else {
      chosen.routine->call(credit);
    }
  }
}

}  // namespace zanplay
