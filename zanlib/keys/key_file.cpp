// The key file KEYS.ZAN: ten lines, line n the text of Fn, read into and written from a key table.
#include <cstdio>
#include <exception>
#include <string>

#include "keys/keys.h"
#include "zan/runtime.h"

namespace zan {

namespace {

constexpr int kKeyFile = 1;
constexpr const char* kKeyFileName = "KEYS.ZAN";

// File 1 is open only while a procedure of this file runs, so a read that fails part-way still
// gives the number back: a caller that goes on after the error can load the keys again.
class KeyFileClosedOnUnwind {
 public:
  KeyFileClosedOnUnwind() = default;
  KeyFileClosedOnUnwind(const KeyFileClosedOnUnwind&) = delete;
  KeyFileClosedOnUnwind& operator=(const KeyFileClosedOnUnwind&) = delete;
  ~KeyFileClosedOnUnwind() {
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        CLOSE_FILE(kKeyFile);
      } catch (...) {
        // The error already on its way is the one to report.
      }
    }
  }

 private:
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

void LOAD_KEYS(KeyTable& KEY_TEXT) {
  open_bounded_input(kKeyFile, kKeyFileName, kMostKeyFileBytes);
  KeyFileClosedOnUnwind guard;
  for (int n = 1; n <= kFunctionKeys; ++n) {
    KEY_TEXT[n - 1] = READ_ITEM(kKeyFile);
    DEFINE_KEY(n, KEY_TEXT[n - 1]);
  }
  CLOSE_FILE(kKeyFile);
}

void SAVE_KEYS(const KeyTable& KEY_TEXT) {
  // A CR or LF in a text would split its line and shift every later key at the next load: such
  // a table is refused before the file is touched, so the old file stays as it was.
  for (int n = 1; n <= kFunctionKeys; ++n) {
    const std::size_t end = KEY_TEXT[n - 1].find_first_of("\r\n");
    if (end == std::string::npos) continue;
    char message[128];
    std::snprintf(message, sizeof message,
                  "%s: not saved: the text of F%d holds a line end (code %d); the file is left as "
                  "it was",
                  kKeyFileName, n, static_cast<int>(KEY_TEXT[n - 1][end]));
    throw RuntimeError(message);
  }
  // No guard here: closing an output file is what replaces KEYS.ZAN, so after a failed write
  // the file is left for the run-time to drop rather than committed half-written.
  OPEN_FILE(kKeyFile, kKeyFileName, FileMode::Output);
  for (int n = 1; n <= kFunctionKeys; ++n) WRITE_LINE(kKeyFile, KEY_TEXT[n - 1]);
  // The whole table replaces whatever the file holds; the player hears of it when that was
  // another program's change (looked at as late as can be, just before the file is replaced).
  const bool replaces_a_change = changed_since_read(kKeyFileName);
  CLOSE_FILE(kKeyFile);
  if (replaces_a_change) {
    say_at_end(
        "KEYS.ZAN had been changed by another program while you edited; your ten keys "
        "replaced it");
  }
}

}  // namespace zan
