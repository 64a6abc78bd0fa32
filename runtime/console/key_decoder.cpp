// The key decoder: byte strings to keys, with a table of known key strings and the shape of
// escape sequences in general, so that an unknown sequence is swallowed whole instead of
// arriving as stray characters.
#include "key_decoder.h"

#include <cwchar>
#include <string>

#include "zan/cp437.h"

namespace zan::detail {
namespace {

// Longer than any key string a terminal sends; a sequence past it is cut down (see below).
constexpr std::size_t kLongestSequence = 64;
// Longer than any name and version a terminal answers XTVERSION with.
constexpr std::size_t kLongestString = 256;
// What a terminal in bracketed paste mode (BE) sends around a pasted text.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// A key string known whatever the terminal.
struct BuiltInKey {
  std::string_view bytes;
  Key key;
};

// The function keys as the common terminals send them, whatever their terminfo entries say (or
// with none at all), the keypad, and Alt and a digit.
constexpr BuiltInKey kBuiltInKeys[] = {
    {"\x1bOP", Key::function(1)},     // F1: xterm, tmux, screen
    {"\x1bOQ", Key::function(2)},     // F2: xterm, tmux, screen
    {"\x1bOR", Key::function(3)},     // F3: xterm, tmux, screen
    {"\x1bOS", Key::function(4)},     // F4: xterm, tmux, screen
    {"\x1b[11~", Key::function(1)},   // F1: rxvt, PuTTY
    {"\x1b[12~", Key::function(2)},   // F2: rxvt, PuTTY
    {"\x1b[13~", Key::function(3)},   // F3: rxvt, PuTTY
    {"\x1b[14~", Key::function(4)},   // F4: rxvt, PuTTY
    {"\x1b[[A", Key::function(1)},    // F1: the Linux console
    {"\x1b[[B", Key::function(2)},    // F2: the Linux console
    {"\x1b[[C", Key::function(3)},    // F3: the Linux console
    {"\x1b[[D", Key::function(4)},    // F4: the Linux console
    {"\x1b[[E", Key::function(5)},    // F5: the Linux console
    {"\x1b[15~", Key::function(5)},   // F5: xterm, tmux, screen, rxvt
    {"\x1b[17~", Key::function(6)},   // F6: xterm, tmux, screen, rxvt, the Linux console
    {"\x1b[18~", Key::function(7)},   // F7: xterm, tmux, screen, rxvt, the Linux console
    {"\x1b[19~", Key::function(8)},   // F8: xterm, tmux, screen, rxvt, the Linux console
    {"\x1b[20~", Key::function(9)},   // F9: xterm, tmux, screen, rxvt, the Linux console
    {"\x1b[21~", Key::function(10)},  // F10: xterm, tmux, screen, rxvt, the Linux console
    // Keys that type nothing but do not fit the shape of an escape sequence by themselves are
    // rare; F11 and F12 are listed so that they stay nothing whatever the terminal.
    {"\x1b[23~", Key::silent()},  // F11: xterm, tmux, screen, rxvt, the Linux console
    {"\x1b[24~", Key::silent()},  // F12: xterm, tmux, screen, rxvt, the Linux console
    // The keypad in application mode, which smkx turns on: xterm, rxvt, tmux, screen and the
    // Linux console send Esc O and a letter for each of its keys. Terminfo names a few of them
    // (xterm's kent and ka1 ... kc3), tmux's and screen's entries none; each types what it
    // shows.
    {"\x1bOp", Key::character('0')},  // keypad 0
    {"\x1bOq", Key::character('1')},  // keypad 1
    {"\x1bOr", Key::character('2')},  // keypad 2
    {"\x1bOs", Key::character('3')},  // keypad 3
    {"\x1bOt", Key::character('4')},  // keypad 4
    {"\x1bOu", Key::character('5')},  // keypad 5
    {"\x1bOv", Key::character('6')},  // keypad 6
    {"\x1bOw", Key::character('7')},  // keypad 7
    {"\x1bOx", Key::character('8')},  // keypad 8
    {"\x1bOy", Key::character('9')},  // keypad 9
    {"\x1bOk", Key::character('+')},  // keypad +
    {"\x1bOm", Key::character('-')},  // keypad -
    {"\x1bOj", Key::character('*')},  // keypad *
    {"\x1bOo", Key::character('/')},  // keypad /
    {"\x1bOn", Key::character('.')},  // keypad .
    {"\x1bOl", Key::character(',')},  // keypad , (the VT100's keypad has one)
    {"\x1bOX", Key::character('=')},  // keypad = (xterm, for a keyboard that has one)
    {"\x1bOM", Key::enter()},         // keypad Enter
    // Alt+1 ... Alt+9, Alt+0 (Esc and the digit) are F1 ... F10 too: terminals and browsers that
    // keep F1 or F10 for themselves still let the player type those keys' texts. (Esc is \033
    // here: a hexadecimal escape would take the digit in.)
    {"\0331", Key::function(1)},   // Alt+1
    {"\0332", Key::function(2)},   // Alt+2
    {"\0333", Key::function(3)},   // Alt+3
    {"\0334", Key::function(4)},   // Alt+4
    {"\0335", Key::function(5)},   // Alt+5
    {"\0336", Key::function(6)},   // Alt+6
    {"\0337", Key::function(7)},   // Alt+7
    {"\0338", Key::function(8)},   // Alt+8
    {"\0339", Key::function(9)},   // Alt+9
    {"\0330", Key::function(10)},  // Alt+0
};

// `unicode` (a value the decoder gave, so a valid one) as UTF-8 into `out` from `at`; the end.
std::size_t put_utf8(char32_t unicode, char* out, std::size_t at) {
  const std::size_t extra = unicode < 0x80 ? 0 : unicode < 0x800 ? 1 : unicode < 0x10000 ? 2 : 3;
  static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
  out[at] = static_cast<char>(kLead[extra] | (unicode >> (6 * extra)));
  for (std::size_t k = 1; k <= extra; ++k) {
    out[at + k] = static_cast<char>(0x80 | ((unicode >> (6 * (extra - k))) & 0x3F));
  }
  return at + 1 + extra;
}

// Every function key has a terminal's string and Alt and its digit at least, and no row names
// a key past them: a function key more needs its rows here.
constexpr bool every_function_key_listed() {
  for (int n = 1; n <= kFunctionKeys; ++n) {
    int strings = 0;
    for (const BuiltInKey& row : kBuiltInKeys) {
      if (row.key == Key::function(n)) ++strings;
    }
    if (strings < 2) return false;
  }
  for (const BuiltInKey& row : kBuiltInKeys) {
    if (row.key.kind == KeyKind::Function && (row.key.code < 1 || row.key.code > kFunctionKeys)) {
      return false;
    }
  }
  return true;
}
static_assert(every_function_key_listed());

}  // namespace

KeyDecoder::KeyDecoder() {
  for (const BuiltInKey& row : kBuiltInKeys) add(row.bytes, row.key);
}

void KeyDecoder::add(std::string_view bytes, Key key) {
  if (bytes.empty()) return;
  const bool escape = static_cast<std::uint8_t>(bytes[0]) == kEscCode && bytes.size() > 1;
  const bool control = bytes.size() == 1 && (static_cast<std::uint8_t>(bytes[0]) < 0x20 ||
                                             static_cast<std::uint8_t>(bytes[0]) == 0x7F);
  if (!escape && !control) return;
  const auto at = strings_.lower_bound(bytes);
  if (at != strings_.end() && at->first == bytes) {
    at->second = key;
  } else {
    strings_.emplace_hint(at, bytes, key);
  }
}

void KeyDecoder::add_keys(std::span<const KeyString> keys) {
  for (const KeyString& row : keys) {
    if (row.key.kind != KeyKind::Silent) {
      add(row.bytes, row.key);
      continue;
    }
    if (row.bytes.size() < 2 || static_cast<std::uint8_t>(row.bytes[0]) != kEscCode) continue;
    const auto known = strings_.find(row.bytes);
    if (known == strings_.end() || known->second.kind == KeyKind::Silent) {
      add(row.bytes, Key::silent());
    }
  }
}

std::optional<long long> escape_wait_from_escdelay(const char* escdelay) {
  constexpr long long kLongestMs = 10'000;
  if (escdelay == nullptr || *escdelay == '\0') return std::nullopt;
  long long ms = 0;
  for (const char* c = escdelay; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    ms = ms * 10 + (*c - '0');
    if (ms > kLongestMs) return std::nullopt;
  }
  return ms * 1'000;
}

void KeyDecoder::feed(std::string_view bytes, long long now_us) {
  bool waiting = false;
  for (char c : bytes) {
    feed(static_cast<std::uint8_t>(c), now_us, waiting);
    waiting = true;
  }
}

void KeyDecoder::feed(std::uint8_t byte, long long now_us, bool waiting) {
  if (!waiting) tick(now_us);
  if (!pending_.empty()) {
    continue_sequence(byte, now_us);
  } else {
    start(byte, now_us);
  }
  if (utf8_left_ == 0 && !multibyte_pending_) {
    emit_alt_waiting();  // its character was none
    skip_character_ = false;
  }
}

void KeyDecoder::tick(long long now_us) {
  if (!pending_.empty() && now_us - pending_since_us_ >= escape_wait_us_) settle_pending();
}

long long KeyDecoder::deadline_us() const {
  return pending_.empty() ? -1 : pending_since_us_ + escape_wait_us_;
}

std::optional<Key> KeyDecoder::take() {
  if (!has_key()) return std::nullopt;
  last_key_ = keys_.front();
  keys_.pop_front();
  const auto size = static_cast<unsigned char>(notes_[1]);
  last_text_.assign(notes_, 2, size);
  notes_.erase(0, 2 + size);
  return last_key_;
}

void KeyDecoder::drop_keys() {
  keys_.clear();
  notes_.clear();
  held_ = 0;
}

std::string KeyDecoder::rest_of_paste() const {
  std::string codes;
  if (last_key_.kind != KeyKind::Pasted) return codes;
  std::size_t at = 0;
  for (const Key& next : keys_) {
    if (next.kind != KeyKind::Pasted || notes_[at] != 0) break;
    codes += static_cast<char>(next.code);
    at += 2 + static_cast<unsigned char>(notes_[at + 1]);
  }
  return codes;
}

void KeyDecoder::push(Key key, std::string_view text, bool paste_start) {
  constexpr std::size_t kLongestText = 255;  // a text's length is kept in a byte
  if (text.size() > kLongestText) text = {};
  keys_.push_back(key);
  notes_ += static_cast<char>(paste_start ? 1 : 0);
  notes_ += static_cast<char>(text.size());
  notes_.append(text);
}

// Leaving a paste's first line (at its line end, its end, or when told) gives its keys.
void KeyDecoder::set_paste(Paste paste) {
  if (paste == Paste::FirstLine && paste_ != Paste::FirstLine) paste_started_ = true;
  if (paste != Paste::FirstLine) held_ = 0;
  paste_ = paste;
}

// Alt and a character whose bytes were cut short, or were none: the press without a text.
void KeyDecoder::emit_alt_waiting() {
  if (!alt_waiting_) return;
  alt_waiting_ = false;
  emit(Key::silent());
}

// Within a paste only the characters of its first line count, as pasted ones: its line end
// ends no line, and keys that are no text (Tab, an arrow's string) are dropped with the rest.
void KeyDecoder::emit(Key key, std::string_view text) {
  switch (paste_) {
    case Paste::None:
      push(key, key.kind == KeyKind::Silent ? text : std::string_view(), false);
      return;
    case Paste::FirstLine:
      if (key.kind == KeyKind::Char) {
        push(Key::pasted(key.code), {}, paste_started_);
        paste_started_ = false;
        if (hold_pastes_) ++held_;
      } else if (key.kind == KeyKind::Enter) {
        set_paste(Paste::Rest);
      }
      return;
    case Paste::Rest:
      return;
  }
}

// A byte with nothing under way, or after a UTF-8 character was cut short.
void KeyDecoder::start(std::uint8_t byte, long long now_us) {
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_ = (utf8_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) {
        const bool valid =
            utf8_ >= utf8_min_ && utf8_ <= 0x10FFFF && !(utf8_ >= 0xD800 && utf8_ <= 0xDFFF);
        if (valid) emit_character(utf8_);
      }
      return;
    }
    utf8_left_ = 0;  // cut short: the character is dropped, the byte is a new start
    emit_alt_waiting();
  }
  if (multibyte_pending_) {
    // Within a character of the locale's set; a control cuts it short and starts anew.
    if (byte >= 0x20 && byte != 0x7F) {
      decode_by_locale(byte);
      return;
    }
    multibyte_pending_ = false;
    multibyte_state_ = std::mbstate_t{};
    emit_alt_waiting();
  }

  if (byte == kEscCode) {
    pending_.assign(1, static_cast<char>(byte));
    pending_since_us_ = now_us;
    return;
  }
  if (byte < 0x20 || byte == 0x7F) {
    const auto known = strings_.find(std::string(1, static_cast<char>(byte)));
    if (known != strings_.end()) {
      emit(known->second);
    } else if (byte == '\r' || byte == '\n') {
      emit(Key::enter());
    } else if (byte == 0x7F || byte == 0x08) {
      emit(Key::backspace());
    } else {
      emit(Key::silent(), std::string(1, static_cast<char>(byte)));  // Tab, the other controls
    }
    return;
  }
  if (byte < 0x80) {
    emit(Key::character(byte));
    return;
  }
  if (charset_) {
    decode_by_locale(byte);
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_ = byte & 0x1F;
    utf8_left_ = 1;
    utf8_min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_ = byte & 0x0F;
    utf8_left_ = 2;
    utf8_min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_ = byte & 0x07;
    utf8_left_ = 3;
    utf8_min_ = 0x10000;
  }
  // a stray continuation byte or one that never begins UTF-8: ignored
}

void KeyDecoder::use_locale(const char* name) {
  CharacterSet charset(name);
  charset_.reset();
  multibyte_pending_ = false;
  multibyte_state_ = std::mbstate_t{};
  // The decoder's own UTF-8 needs no locale.
  if (charset.available() && !charset.utf8()) charset_ = std::move(charset);
}

// One byte of a character in the locale's set: the character when it is complete, nothing
// while more bytes are to come or when the bytes are no character of the set.
void KeyDecoder::decode_by_locale(std::uint8_t byte) {
  char32_t unicode = 0;
  const CharacterSet::Decoded decoded =
      charset_->decode(static_cast<char>(byte), multibyte_state_, unicode);
  multibyte_pending_ = decoded == CharacterSet::Decoded::pending;
  if (multibyte_pending_) return;
  if (decoded == CharacterSet::Decoded::invalid) {
    multibyte_state_ = std::mbstate_t{};
    return;
  }
  emit_character(unicode);
}

// A typed character: its code page 437 code, or a key that types nothing when the code page
// lacks it.
void KeyDecoder::emit_character(char32_t unicode) {
  if (skip_character_) {  // typed with Alt: its press is given now, with it in its text
    if (alt_waiting_) {
      alt_waiting_ = false;
      char sent[5] = {static_cast<char>(kEscCode)};
      emit(Key::silent(), std::string_view(sent, put_utf8(unicode, sent, 1)));
    }
    return;
  }
  const int code = cp437_code(unicode);
  char sent[4];
  emit(code >= 0 ? Key::character(code) : Key::silent(),
       std::string_view(sent, put_utf8(unicode, sent, 0)));
}

void KeyDecoder::continue_sequence(std::uint8_t byte, long long now_us) {
  if (in_string_) {
    // A device control string runs to its terminator, Esc \ (or BEL); past kLongestString
    // bytes it is still read to its end, and taken for no answer.
    pending_.push_back(static_cast<char>(byte));
    if (pending_.size() > kLongestString) {
      overlong_ = true;
      pending_.erase(2, 1);  // its start goes, its end is still seen
    }
    pending_since_us_ = now_us;
    const bool ended =
        byte == 0x07 || (byte == '\\' && pending_.size() >= 2 &&
                         static_cast<std::uint8_t>(pending_[pending_.size() - 2]) == kEscCode);
    if (ended) end_string();
    return;
  }
  if (pending_.size() == 1 && byte == 'P' && answers_owed(AnswerKind::Version) > 0) {
    pending_.push_back('P');  // an answer to XTVERSION begins, not Alt+P
    pending_since_us_ = now_us;
    in_string_ = true;
    return;
  }
  std::string next = pending_;
  next.push_back(static_cast<char>(byte));
  if (reports_owed_ > 0 && !overlong_ && take_as_report(next)) {
    pending_.clear();
    pending_alt_ = false;
    return;
  }
  if (!overlong_ && take_as_answer(next)) {
    pending_.clear();
    pending_alt_ = false;
    return;
  }
  // A byte after a lone Esc came in time: one that came later found the Esc decided (feed).
  // A printable one is Alt and that key however slowly the link brought it, as tmux takes a key
  // within its escape time.
  if (pending_.size() == 1) pending_alt_ = byte >= 0x20 && byte != 0x7F;
  if (!overlong_) {
    if (some_string_extends(next)) {
      pending_ = std::move(next);
      pending_since_us_ = now_us;
      return;
    }
    if (const auto known = strings_.find(next); known != strings_.end()) {
      pending_.clear();
      emit(known->second, next);
      return;
    }
    if (strings_.contains(pending_)) {  // it waited only for a longer string that did not come
      settle_pending();
      start(byte, now_us);
      return;
    }
    if (pending_.size() == 1 && pending_alt_) {
      alt_press(byte, now_us);
      return;
    }
  }
  switch (shape_of(next)) {
    case Shape::Incomplete:
      // Parameters without end would grow without end: keep the introducer and its first
      // parameter byte, and match no known string any more.
      if (next.size() > kLongestSequence) {
        next.resize(3);
        overlong_ = true;
      }
      pending_ = std::move(next);
      pending_since_us_ = now_us;
      return;
    case Shape::Complete: {
      pending_.clear();
      const bool overlong = overlong_;
      overlong_ = false;
      if (next == kPasteStart) {
        set_paste(Paste::FirstLine);
      } else if (next == kPasteEnd) {
        set_paste(Paste::None);
      } else {
        // A key this table does not know: it types nothing.
        emit(Key::silent(), overlong ? std::string() : next);
      }
      return;
    }
    case Shape::Broken:
      settle_pending();
      start(byte, now_us);
      return;
  }
}

// Alt and a printable key, sent as an Esc and the key's character (together, or within the
// wait): one press that types nothing, as Alt and a letter on the PC gave no character. A
// character of several bytes is read to its end, and is the press's text only.
void KeyDecoder::alt_press(std::uint8_t byte, long long now_us) {
  pending_.clear();
  pending_alt_ = false;
  if (byte < 0x80) {
    const char sent[] = {static_cast<char>(kEscCode), static_cast<char>(byte)};
    emit(Key::silent(), std::string_view(sent, 2));
    return;
  }
  // Given once the character's last byte has come, with the character in its text (within a
  // paste, dropped as every key that is no text).
  alt_waiting_ = paste_ == Paste::None;
  skip_character_ = true;
  start(byte, now_us);
}

std::optional<KeyDecoder::CursorReport> KeyDecoder::take_cursor_report() {
  if (reports_.empty()) return std::nullopt;
  const CursorReport report = reports_.front();
  reports_.pop_front();
  return report;
}

// Esc [ row ; column R, each number of one to four digits: an answer that was owed.
bool KeyDecoder::take_as_report(const std::string& sequence) {
  if (sequence.size() < 6 || sequence.compare(0, 2, "\x1b[") != 0 || sequence.back() != 'R') {
    return false;
  }
  int numbers[2] = {0, 0};
  int which = 0;
  int digits = 0;
  for (std::size_t i = 2; i + 1 < sequence.size(); ++i) {
    const char c = sequence[i];
    if (c == ';' && which == 0 && digits > 0) {
      which = 1;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 4) {
      numbers[which] = numbers[which] * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (which != 1 || digits == 0) return false;
  --reports_owed_;
  reports_.push_back({numbers[0], numbers[1]});
  return true;
}

std::optional<KeyDecoder::Answer> KeyDecoder::take_answer() {
  if (answers_.empty()) return std::nullopt;
  Answer answer = std::move(answers_.front());
  answers_.erase(answers_.begin());
  return answer;
}

namespace {

// The digits of `text` from `at` as a number (at most six of them), with `at` moved past them;
// -1 when there are none.
int digits_at(std::string_view text, std::size_t& at) {
  int value = 0;
  std::size_t count = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && count < 6) {
    value = value * 10 + (text[at++] - '0');
    ++count;
  }
  return count > 0 ? value : -1;
}

}  // namespace

// Esc [ 0 n (or 3 n, a terminal that reports a fault: it answered all the same), and
// Esc [ ? mode ; state $ y: answers that were owed.
bool KeyDecoder::take_as_answer(const std::string& sequence) {
  if (sequence.size() < 4 || sequence.compare(0, 2, "\x1b[") != 0) return false;
  const std::string_view body(sequence.data() + 2, sequence.size() - 2);
  if (answers_owed(AnswerKind::Status) > 0 && (body == "0n" || body == "3n")) {
    --answers_owed_[static_cast<int>(AnswerKind::Status)];
    return true;
  }
  if (answers_owed(AnswerKind::Mode) == 0 || !body.starts_with('?') || !body.ends_with("$y")) {
    return false;
  }
  std::size_t at = 1;
  const int mode = digits_at(body, at);
  if (mode < 0 || at >= body.size() || body[at] != ';') return false;
  ++at;
  const int state = digits_at(body, at);
  if (state < 0 || at + 2 != body.size()) return false;
  --answers_owed_[static_cast<int>(AnswerKind::Mode)];
  answers_.push_back({AnswerKind::Mode, mode, state, {}});
  return true;
}

// A device control string has ended: Esc P > | text is the terminal's name and version, when one
// was owed; any other is dropped whole, as no key.
void KeyDecoder::end_string() {
  std::string text = std::move(pending_);
  pending_.clear();
  in_string_ = false;
  pending_alt_ = false;
  const bool overlong = overlong_;
  overlong_ = false;
  if (overlong || !text.starts_with("\x1bP>|")) return;
  text.erase(0, 4);
  text.erase(text.size() - (text.back() == 0x07 ? 1 : 2));
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) return;  // no name a terminal gives
  }
  if (answers_owed(AnswerKind::Version) == 0) return;
  --answers_owed_[static_cast<int>(AnswerKind::Version)];
  answers_.push_back({AnswerKind::Version, 0, 0, std::move(text)});
}

// What is under way is all that will come: an Esc alone is the Esc key, a known string its
// key, an Esc and the printable byte that came in time Alt and that key (Alt+[, Alt+O), an Esc
// and a control the Esc key and then that control's key, and the start of an unknown sequence
// a key that types nothing.
void KeyDecoder::settle_pending() {
  if (in_string_) {
    // A device control string cut short: the answer it began is dropped, as no key.
    pending_.clear();
    in_string_ = false;
    overlong_ = false;
    pending_alt_ = false;
    return;
  }
  const std::string pending = std::move(pending_);
  pending_.clear();
  const bool overlong = overlong_;
  overlong_ = false;
  const bool alt = pending_alt_;
  pending_alt_ = false;
  if (const auto known = strings_.find(pending); known != strings_.end() && !overlong) {
    emit(known->second, pending);
  } else if (pending.size() == 2 && alt) {
    emit(Key::silent(), pending);
  } else if (pending.size() <= 2) {
    emit(Key::escape());
    if (pending.size() == 2) start(static_cast<std::uint8_t>(pending[1]), pending_since_us_);
  } else {
    emit(Key::silent());
  }
}

bool KeyDecoder::some_string_extends(const std::string& bytes) const {
  const auto after = strings_.upper_bound(bytes);
  return after != strings_.end() && after->first.size() > bytes.size() &&
         after->first.compare(0, bytes.size(), bytes) == 0;
}

// The shape of escape sequences, from the Esc on: CSI (Esc [ parameters intermediates final),
// SS3 (Esc O parameters final) and the Linux console's Esc [ [ letter. Esc and any other byte
// is no sequence (Alt and a key, or Esc and then a key). A byte that fits nowhere breaks the
// sequence.
KeyDecoder::Shape KeyDecoder::shape_of(const std::string& sequence) {
  const std::size_t size = sequence.size();
  if (size < 2) return Shape::Incomplete;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  const std::uint8_t kind = at(1);
  if (kind != '[' && kind != 'O') return Shape::Broken;
  if (size == 2) return Shape::Incomplete;
  if (kind == '[' && at(2) == '[') {
    if (size == 3) return Shape::Incomplete;
    return at(3) >= 0x20 && at(3) <= 0x7E ? Shape::Complete : Shape::Broken;
  }
  // The last byte decides; those before it were parameters or intermediates.
  const std::uint8_t last = at(size - 1);
  if (last >= 0x40 && last <= 0x7E) return Shape::Complete;
  if (last >= 0x20 && last <= 0x3F) return Shape::Incomplete;
  return Shape::Broken;
}

}  // namespace zan::detail
