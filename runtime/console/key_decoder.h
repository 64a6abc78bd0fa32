// Turns the bytes a terminal sends into keys, one byte at a time and without a terminal: the
// key strings of terminfo and of the common terminals, text in the locale's character set (UTF-8
// unless told otherwise) as code page 437 codes, Alt and a key as one press (an Esc and a
// printable key that follows it in time), and a lone Esc once nothing followed it in time. The
// caller says what time it is and which bytes were already waiting together, so tests move time
// instead of waiting.
#pragma once

#include <cstdint>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "character_set.h"
#include "zan/console.h"

namespace zan::detail {

// How long an Esc waits for the rest of a sequence before it counts as the Esc key, unless told
// otherwise.
inline constexpr long long kEscapeWaitUs = 25'000;

// The wait for the rest of a key that ESCDELAY (milliseconds, as ncurses reads it) asks for, in
// microseconds: a whole number 0-10000; none for anything else (unset, empty, signed, not a
// number, too large), which leaves the default.
std::optional<long long> escape_wait_from_escdelay(const char* escdelay);

// A string a terminal sends for a key, and the key (Key::silent() for one that types no
// character).
struct KeyString {
  std::string bytes;
  Key key;
};

class KeyDecoder {
 public:
  // Already knows F1-F10 as xterm, tmux, screen, rxvt and the Linux console send them, the
  // keypad in application mode, and Alt and a digit as the function keys.
  KeyDecoder();

  // A string the terminal sends for a key, and the key. Strings that begin with Esc, and single
  // control bytes, are taken; others are not.
  void add(std::string_view bytes, Key key);
  // A terminal's own key strings, on top of those known. A key that types nothing is taken only
  // as an escape sequence and never in place of one that types something, so that a terminal's
  // arrows and editing keys hide none of the function keys, Enter or Backspace; any other key
  // replaces what its string gave.
  void add_keys(std::span<const KeyString> keys);
  // Reads typed text in the character set of the locale `name` ("" for the one the environment
  // names, as setlocale takes it); a locale that cannot be made reads as the C locale, ASCII.
  void use_locale(const char* name);

  // How long a lone Esc waits for the rest of a key (0: not at all).
  void set_escape_wait_us(long long us) { escape_wait_us_ = us > 0 ? us : 0; }
  long long escape_wait_us() const { return escape_wait_us_; }

  // A byte read at `now_us` (microseconds of any steady clock). `waiting`: it was already there
  // when the byte before it was read, sent with it, so it is in time however long the wait.
  // An Esc and a printable character that comes in time after it (within the wait, or sent with
  // it) are one press, Alt and that key, as tmux counts them within its escape time.
  void feed(std::uint8_t byte, long long now_us, bool waiting = false);
  // Bytes read together at `now_us`: each one after the first was waiting.
  void feed(std::string_view bytes, long long now_us);
  // Time passed with no byte: what waited long enough is decided.
  void tick(long long now_us);
  // The time at which tick() decides what is waiting, or -1 when nothing waits.
  long long deadline_us() const;

  bool has_key() const { return keys_.size() > held_; }
  std::optional<Key> take();
  // Every key decoded and not yet taken is dropped; what is under way goes on.
  void drop_keys();

  // What the recording console learns of the keys beyond the Key itself. The key taken last:
  Key last_key() const { return last_key_; }
  // what the terminal sent for it, where it types nothing: Esc and the character's UTF-8 for Alt
  // and a character, the string of a key the decoder knows or of a whole escape sequence it does
  // not, a control byte, the UTF-8 of a character code page 437 lacks; empty where no text
  // is kept (a sequence cut short or too long, a key that types something).
  const std::string& last_text() const { return last_text_; }
  // The codes of the pasted keys waiting after the one taken last within the same paste: all of
  // its first line when pastes are held (below).
  std::string rest_of_paste() const;
  // `hold`: the keys of a paste are given only once its first line is whole (its line end or the
  // paste's end came), so that the first of them comes with all of the others waiting.
  void hold_pastes(bool hold) { hold_pastes_ = hold; }

  // Within a bracketed paste: its start was read and its end not yet.
  bool in_paste() const { return paste_ != Paste::None; }
  // What comes next is the rest of a paste whose start was never read (the kernel dropped it
  // with the input before a Ctrl-C within the paste): dropped, up to the paste's end.
  void drop_until_paste_end() { set_paste(Paste::Rest); }
  // Whatever the paste had still to send, what comes next is keys again.
  void forget_paste() { set_paste(Paste::None); }

  // The cursor's place as the terminal reports it (Esc [ row ; column R), counted from 1.
  struct CursorReport {
    int row = 0;
    int col = 0;
  };
  // The terminal was asked where the cursor is: the next report that comes is its answer, kept
  // for take_cursor_report() and never a key, however late it comes. (Shift+F3 and the like
  // come in the same shape from some terminals: they are keys while no answer is owed.)
  void expect_cursor_report() { ++reports_owed_; }
  std::optional<CursorReport> take_cursor_report();

  // The other answers a terminal is asked for, each taken whole and never a key while it is
  // owed: the device status (Esc [ 0 n, to Esc [ 5 n), a DEC private mode's state (Esc [ ? mode ;
  // state $ y, to DECRQM) and the terminal's name and version (Esc P > | text Esc \, to
  // XTVERSION).
  enum class AnswerKind { Status, Mode, Version };
  struct Answer {
    AnswerKind kind = AnswerKind::Status;
    int mode = 0;      // Mode: the mode asked about
    int state = 0;     // Mode: 0 not known, 1 set, 2 reset, 3 always set, 4 always reset
    std::string text;  // Version: as the terminal names itself ("XTerm(390)", "tmux 3.3a")
  };
  void expect_answer(AnswerKind kind) { ++answers_owed_[static_cast<int>(kind)]; }
  // No answer of that kind will come any more (a terminal answers in the order it was asked:
  // once an answer to a later request came, the earlier ones it lacks will not).
  void stop_expecting(AnswerKind kind) { answers_owed_[static_cast<int>(kind)] = 0; }
  int answers_owed(AnswerKind kind) const { return answers_owed_[static_cast<int>(kind)]; }
  // Mode and version answers as they came; status answers are only counted off.
  std::optional<Answer> take_answer();

 private:
  enum class Shape { Incomplete, Complete, Broken };
  // Within a bracketed paste: its first line, whose characters are given as pasted ones, then
  // the rest, which is dropped.
  enum class Paste { None, FirstLine, Rest };

  void start(std::uint8_t byte, long long now_us);
  void continue_sequence(std::uint8_t byte, long long now_us);
  void alt_press(std::uint8_t byte, long long now_us);
  void settle_pending();
  bool some_string_extends(const std::string& bytes) const;
  static Shape shape_of(const std::string& sequence);
  void emit(Key key, std::string_view text = {});
  void push(Key key, std::string_view text, bool paste_start);
  void set_paste(Paste paste);
  void emit_alt_waiting();
  void emit_character(char32_t unicode);
  void decode_by_locale(std::uint8_t byte);
  bool take_as_report(const std::string& sequence);
  bool take_as_answer(const std::string& sequence);
  void end_string();

  std::map<std::string, Key, std::less<>> strings_;
  std::deque<Key> keys_;
  // For each key in keys_, in order: a byte 1 for the first key of a paste (else 0), the length
  // of its text (last_text) in a byte, and the text.
  std::string notes_;
  std::size_t held_ = 0;  // keys at the end of keys_ held back: the paste's line still comes
  Key last_key_;
  std::string last_text_;
  Paste paste_ = Paste::None;
  bool paste_started_ = false;  // the next pasted key is the first of its paste
  bool hold_pastes_ = false;
  bool alt_waiting_ = false;  // Alt and a character of several bytes: given once it is whole
  std::string pending_;       // an escape sequence under way, from its Esc
  long long pending_since_us_ = 0;
  long long escape_wait_us_ = kEscapeWaitUs;
  bool pending_alt_ = false;     // the byte after the Esc was printable (and came in time)
  bool skip_character_ = false;  // the character under way was typed with Alt: it types nothing
  bool overlong_ = false;        // cut down from a runaway sequence: it can match no known string
  char32_t utf8_ = 0;            // a UTF-8 character under way
  int utf8_left_ = 0;            // continuation bytes still to come
  char32_t utf8_min_ = 0;        // the smallest value its length may carry (no overlong forms)
  // The character set typed text is in, where it is not UTF-8 (decoded above).
  std::optional<CharacterSet> charset_;
  std::mbstate_t multibyte_state_{};
  bool multibyte_pending_ = false;  // a character of the locale's set under way
  int reports_owed_ = 0;            // answers to requests for the cursor's place still to come
  std::deque<CursorReport> reports_;
  int answers_owed_[3] = {0, 0, 0};  // by AnswerKind
  std::vector<Answer> answers_;      // few at a time: taken from the front
  bool in_string_ = false;  // within a device control string (Esc P ... Esc \), from its Esc P
};

// A console whose keys come through a KeyDecoder: a console that wraps it (the recording
// console) asks the decoder what the key it was given was sent as.
class DecodingConsole : public Console {
 public:
  virtual KeyDecoder& key_decoder() = 0;
};

}  // namespace zan::detail
