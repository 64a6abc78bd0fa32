// Reading a recording back: the asciicast v2 file that --record writes (docs/recording.md), its
// header and its events, each with the line it stands on, for --replay and --verify.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zan/console.h"
#include "zan/recording.h"

namespace zanplay {

// The largest recording read: a larger file is refused before any of it is parsed.
inline constexpr std::uint64_t kMostCastBytes = 64ull * 1024 * 1024;
// The one asciicast version read.
inline constexpr long long kCastVersion = 2;

struct CastEvent {
  int line = 0;           // its line in the file, from 1 (the header)
  long long time_us = 0;  // as written, in microseconds from the start
  std::string code;       // "o", "i", "m", ...
  std::string text;
};

struct CastFile {
  zan::RecordingHeader header;
  std::vector<CastEvent> events;
  // The file's last line was cut short (no newline and no whole event): the events end before it.
  bool cut_short = false;
  int last_line = 0;  // the line of the last whole event (1 when there is none)
};

// The recording `bytes` from the file `name` (said in the messages), checked: not JSON, not a
// recording, a newer version or an event out of order are refused naming the line, a zan::CannotRun
// "NAME line N: REASON". A last line cut short is left out, with cut_short set.
CastFile parse_cast(std::string_view name, std::string_view bytes);

// The events of `bytes`, every line one, from line 1: what a recording console wrote after a
// header (a recording adopted, as adieu's at G is).
std::vector<CastEvent> parse_events(std::string_view name, std::string_view bytes);

// The bytes of the file `path`; one larger than kMostCastBytes is refused unread.
std::string read_cast_bytes(const std::string& path);

// The file `path` read and parsed; one larger than kMostCastBytes is refused unread.
CastFile read_cast(const std::string& path);

// The key an "i" event's text stands for, as the recording console wrote it (the inverse of its
// key texts): a key that types nothing, whatever the terminal sent for it (an arrow, Alt and a
// key as Esc and the key, Tab, a control), is Silent. Nothing when the text is no key's.
std::optional<zan::Key> key_of_text(std::string_view text);

// The keys of an "i" event: one key, or where `pasted` (after a marker `paste`) a pasted line,
// each glyph a pasted character. Nothing when the text is none of these.
std::optional<std::vector<zan::Key>> keys_of_text(std::string_view text, bool pasted);

// `text` as a JSON string, its controls escaped: never raw bytes for a terminal.
std::string shown(std::string_view text);

// Bytes from base64 (RFC 4648, padded); nothing when `text` is not base64.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace zanplay
