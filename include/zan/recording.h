// Recording a game: an asciicast v2 file (the format asciinema writes and plays), written as the
// game goes, one whole line per event, so that a program that crashes or is hung up on leaves
// every event up to its last key and a file that still parses. docs/recording.md describes the
// file line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zan/api.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan {

// What a recorded game is played again from, written in the file's first line.
struct RecordingHeader {
  std::string program;  // "zanplay", "adieu"
  std::string program_version;
  std::string build;  // the routine library's build identifier
  std::uint64_t seed = 0;
  double credit = 0;  // the starting credit
  long long pace_us = 0;
  std::vector<std::string> routines;    // as named; none for the menu
  std::optional<std::string> keys_zan;  // KEYS.ZAN as the game started, none when there was none
  std::optional<std::string> mark_zan;  // MARK.ZAN, for a recording of a graduation
};

// An open recording and its time line: the time of its next event, in microseconds from the
// start, which moves on by each pause the program makes and each wait for a key as long as the
// player took.
class ZAN_API Recording {
 public:
  // Makes the file `path`, empty, before anything else of the game is done. A file already there
  // is refused unless `replace`; throws CannotRun ("cannot record to PATH: REASON") when the file
  // cannot be made.
  static std::shared_ptr<Recording> create(const std::string& path, bool replace);
  // Writes the header, once, before any event. Throws CannotRun when it cannot be written.
  void start(const RecordingHeader& header);
  // The recording another program opened and handed on as descriptor `fd`, whose time line is at
  // `time_us`. Throws RuntimeError when `fd` is no regular file open for writing.
  static std::shared_ptr<Recording> adopt(int fd, long long time_us);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  int fd() const { return fd_; }
  long long time_us() const { return time_us_; }
  void advance_us(long long us) { time_us_ += us > 0 ? us : 0; }

  // One event at the time line's time: "o" bytes sent to the terminal, "i" a key's text, "m" a
  // marker. A write that fails is said once on standard error and the recording stops there;
  // the game goes on.
  void output(std::string_view bytes);
  void input(std::string_view text);
  void mark(std::string_view label);
  // Puts MARK.ZAN into the header, in the room the header keeps for it (a graduation). False
  // when it does not fit there or cannot be written.
  bool add_mark_zan(std::string_view bytes);

 private:
  Recording(int fd, long long time_us, std::string header);
  void event(char code, std::string_view text);

  int fd_ = -1;
  long long time_us_ = 0;
  std::string path_;
  std::string header_;  // as written, its room included; empty for an adopted recording
  RecordingHeader fields_;
  bool failed_ = false;
};

// A console that passes every call on to the console `wrapped` makes (the terminal console when
// `wrapped` is empty) and records the game to `recording`: what a second output engine sends to
// an 80x25 xterm-256color in UTF-8 (the same whatever terminal the player has), cut at each key
// wait, pause and window request; each key (a pasted line as one event, Alt and a key as Esc and
// the key, as the wrapped console's decoder saw them); and a marker at each key wait naming what
// is read ("key" for one key, "line" for a line's) and the question being asked, as the
// narration has it ("key: 'Another card, Yes or No?'"), and `paste` before a pasted line.
ZAN_API ConsoleFactory recording_console(ConsoleFactory wrapped,
                                         std::shared_ptr<Recording> recording);
// The same over the console `wrapped` makes (none: the factory throws CannotRun), told by
// `line_being_read` whether the program is reading a line; its markers name no question.
ZAN_API ConsoleFactory recording_console_asking(ConsoleFactory wrapped,
                                                std::shared_ptr<Recording> recording,
                                                std::function<bool()> line_being_read);
// The same, its markers naming after what is read the question `question` gives (none where it
// gives an empty text); recording_console passes the narration's current_question.
ZAN_API ConsoleFactory recording_console_naming(ConsoleFactory wrapped,
                                                std::shared_ptr<Recording> recording,
                                                std::function<bool()> line_being_read,
                                                std::function<std::string()> question);

}  // namespace zan
