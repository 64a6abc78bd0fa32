// A recording as asciinema's asciicast v2 writes it, and the one terminal every recording is
// made for. Pure text: the lines are made here, and the recording console writes them to its
// file as the game goes, one line each, so that a file cut anywhere parses up to its last line.
//
// The first line is a JSON object: asciicast's own `version` (2), `width` (80), `height` (25),
// `timestamp` and `env` `TERM` ("xterm-256color"), then what a game needs to be played again
// (header_line below). Each line after it is one event, `[time, code, text]`: time in seconds
// from the start with six decimals, code "o" (bytes the program sent to the terminal), "i" (a key,
// as key_text gives it) or "m" (a marker: the question a key wait is for, `paste`, `adieu`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_output.h"
#include "zan/console.h"

namespace zan::detail::asciicast {

// The terminal a recording's "o" events are made for, whatever terminal the player has.
inline constexpr int kWidth = kCols;
inline constexpr int kHeight = kRows;
inline constexpr std::string_view kTerm = "xterm-256color";

// The output engine for that terminal: xterm-256color's capabilities without `rep`, in UTF-8,
// 80 columns by 25 rows, every glyph one cell wide (the answer a probe of the glyphs' width
// would get from it), so that its bytes are the same on every run of the same game.
TerminalOutput recording_output();

// `text` as a JSON string, quotes included: `"` and `\` escaped, the controls as \b \f \n \r \t
// or \u00XX, DEL as \u007f; valid UTF-8 as it is, and each byte of what is not as U+FFFD.
std::string json_string(std::string_view text);

// `bytes` in base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// What makes a recorded game replay exactly, beside asciicast's own fields.
struct Header {
  std::string program;  // "zanplay" or "adieu"
  std::string program_version;
  std::string build;        // the routine library's build identifier
  long long timestamp = 0;  // the start, in seconds since 1970 (UTC)
  std::uint64_t seed = 0;
  double credit = 0;                    // the starting credit
  long long pace_us = 0;                // one pause step, in microseconds
  std::vector<std::string> routines;    // as named on the command line; none for the menu
  std::optional<std::string> keys_zan;  // the KEYS.ZAN the game started with, none if none
  std::optional<std::string> mark_zan;  // MARK.ZAN, only in a recording that graduates
};

// The header line, newline included:
//   {"version": 2, "width": 80, "height": 25, "timestamp": T, "env": {"TERM": "xterm-256color"},
//    "program": P, "program_version": V, "build": B, "seed": S, "credit": C, "pace": US,
//    "routines": [...], "keys_zan": BASE64[, "mark_zan": BASE64]}
// on one line; "keys_zan" is null when the game started without a KEYS.ZAN.
std::string header_line(const Header& header);

// One event line, newline included: `[time, "code", text]`, the time `us` microseconds from the
// start as seconds with six decimals.
std::string event_line(long long us, char code, std::string_view text);

// What an "i" event holds for a key, as xterm-256color would send it: a character (typed or
// pasted) as the UTF-8 of its code page 437 glyph, Enter as CR, Backspace as DEL, Esc as ESC,
// F1-F10 as ESC O P ... ESC [ 2 1 ~, and a key that types nothing (the services are told no more
// than that) as the Up arrow's ESC [ A, which types nothing either. Each text decodes to the same
// key again. (The recording console writes what the decoder kept of a key that types nothing
// where it can: Alt and a character as Esc and the character, an arrow's own string.)
std::string key_text(Key key);

}  // namespace zan::detail::asciicast
