// The recording console and its file: every call passed on to the console it wraps, and the
// game written beside it as asciicast v2 lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "asciicast.h"
#include "key_decoder.h"
#include "output_file.h"
#include "terminal_output.h"
#include "zan/cp437.h"
#include "zan/errors.h"
#include "zan/recording.h"

namespace zan {
namespace {

namespace cast = detail::asciicast;

// Room kept in the header for a MARK.ZAN of this many bytes, added at a graduation.
constexpr std::size_t kMarkRoomBytes = 768;

// `line` (a JSON object and its newline) made `size` bytes long with blanks before its "}".
std::string padded(std::string line, std::size_t size) {
  if (line.size() < size) line.insert(line.size() - 2, size - line.size(), ' ');
  return line;
}

cast::Header header_fields(const RecordingHeader& header) {
  cast::Header fields;
  fields.program = header.program;
  fields.program_version = header.program_version;
  fields.build = header.build;
  fields.timestamp = static_cast<long long>(std::time(nullptr));
  fields.seed = header.seed;
  fields.credit = header.credit;
  fields.pace_us = header.pace_us;
  fields.routines = header.routines;
  fields.keys_zan = header.keys_zan;
  fields.mark_zan = header.mark_zan;
  return fields;
}

}  // namespace

Recording::Recording(int fd, long long time_us, std::string header)
    : fd_(fd), time_us_(time_us), header_(std::move(header)) {}

Recording::~Recording() {
  static_cast<void>(detail::close_output(fd_));
}

std::shared_ptr<Recording> Recording::create(const std::string& path, bool replace) {
  if (path.empty()) throw CannotRun("cannot record to an empty file name");
  std::error_code error;
  detail::OutputFile file = replace ? detail::OutputFile::create_or_truncate(path, error)
                                    : detail::OutputFile::create_exclusive(path, error);
  if (error) {
    if (error == std::errc::file_exists) {
      throw CannotRun("cannot record to " + path +
                      ": a file is there already (--record-force records over it)");
    }
    throw CannotRun("cannot record to " + path + ": " + error.message());
  }
  auto recording =
      std::shared_ptr<Recording>(new Recording(static_cast<int>(file.release()), 0, {}));
  recording->path_ = path;
  return recording;
}

void Recording::start(const RecordingHeader& header) {
  const cast::Header fields = header_fields(header);
  const std::string plain = cast::header_line(fields);
  const std::string room = fields.mark_zan ? plain : [&] {
    cast::Header with_room = fields;
    with_room.mark_zan = std::string(kMarkRoomBytes, '\0');
    return cast::header_line(with_room);
  }();
  const std::string line = padded(plain, room.size());
  if (const std::error_code error = detail::write_output(fd_, line)) {
    throw CannotRun("cannot record to " + path_ + ": " + error.message());
  }
  header_ = line;
  fields_ = header;
}

std::shared_ptr<Recording> Recording::adopt(int fd, long long time_us) {
  // A file open for writing: never the terminal or a pipe, whose reader would take the lines
  // for something else.
  std::error_code error;
  detail::OutputFile file = detail::OutputFile::adopt(fd, error);
  if (error) throw RuntimeError("--record-fd " + std::to_string(fd) + ": no recording open there");
  return std::shared_ptr<Recording>(new Recording(static_cast<int>(file.release()), time_us, {}));
}

void Recording::event(char code, std::string_view text) {
  if (failed_ || fd_ < 0) return;
  const std::error_code error = detail::write_output(fd_, cast::event_line(time_us_, code, text));
  if (error) {
    failed_ = true;
    std::fprintf(stderr, "recording stopped: %s\n", error.message().c_str());
  }
}

void Recording::output(std::string_view bytes) {
  if (!bytes.empty()) event('o', bytes);
}

void Recording::input(std::string_view text) {
  event('i', text);
}

void Recording::mark(std::string_view label) {
  event('m', label);
}

bool Recording::add_mark_zan(std::string_view bytes) {
  if (header_.empty() || failed_) return false;
  RecordingHeader with_mark = fields_;
  with_mark.mark_zan = std::string(bytes);
  cast::Header fields = header_fields(with_mark);
  // The header keeps its first timestamp.
  const auto at = header_.find("\"timestamp\": ");
  fields.timestamp = std::atoll(header_.c_str() + at + 13);
  const std::string line = cast::header_line(fields);
  if (line.size() > header_.size()) return false;
  const std::string whole = padded(line, header_.size());
  if (detail::write_output_at(fd_, 0, whole)) return false;
  header_ = whole;
  fields_ = with_mark;
  return true;
}

namespace detail {
namespace {

// The decoder of the console under `console` and any wrappers over it, where that console
// decodes keys (the terminal's, the page's); none for the headless console, whose keys come as
// they are.
KeyDecoder* decoder_under(Console& console) {
  Console* at = &console;
  while (auto* forwarding = dynamic_cast<ForwardingConsole*>(at)) at = &forwarding->wrapped();
  auto* decoding = dynamic_cast<DecodingConsole*>(at);
  return decoding != nullptr ? &decoding->key_decoder() : nullptr;
}

class RecordingConsole final : public ForwardingConsole {
 public:
  RecordingConsole(std::unique_ptr<Console> wrapped, std::shared_ptr<Recording> recording,
                   std::function<bool()> line_being_read, std::function<std::string()> question)
      : ForwardingConsole(std::move(wrapped)),
        recording_(std::move(recording)),
        line_being_read_(std::move(line_being_read)),
        question_(std::move(question)),
        output_(cast::recording_output()),
        decoder_(decoder_under(ForwardingConsole::wrapped())) {
    // A paste comes whole, so that its line is one event.
    if (decoder_ != nullptr) decoder_->hold_pastes(true);
  }

  void present(Screen& screen) override {
    record_output(screen);
    ForwardingConsole::present(screen);
  }

  // A pasted line is one "i" event, after a marker `paste`, written at its first key: the keys
  // of it read after that have no marker and no event. Where the wrapped console does not say
  // which keys the paste holds (the headless one), each pasted key is an event of its own, and
  // the marker that comes after the paste waits for a key that is not pasted.
  Key read_key(Screen& screen) override {
    record_output(screen);
    const std::string question = marker();
    const bool within_paste = paste_keys_left_ > 0;
    if (!within_paste && !loose_paste_) recording_->mark(question);
    const auto start = std::chrono::steady_clock::now();
    Key key = ForwardingConsole::read_key(screen);
    recording_->advance_us(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
    // What the decoder says of the key, if it is the key the decoder gave.
    KeyDecoder* told = decoder_ != nullptr && decoder_->last_key() == key ? decoder_ : nullptr;
    if (key.kind == KeyKind::Pasted) {
      if (within_paste) {
        --paste_keys_left_;
        return key;
      }
      if (!loose_paste_) recording_->mark("paste");
      std::string line = cast::key_text(key);
      if (told != nullptr) {
        const std::string rest = told->rest_of_paste();
        for (const char code : rest) line += cast::key_text(Key::pasted(code & 0xFF));
        paste_keys_left_ = rest.size();
      }
      loose_paste_ = told == nullptr;
      recording_->input(line);
      return key;
    }
    // The paste is over (a paste's keys dropped before all were read end it too).
    if (within_paste || loose_paste_) recording_->mark(question);
    paste_keys_left_ = 0;
    loose_paste_ = false;
    const bool sent_as =
        told != nullptr && key.kind == KeyKind::Silent && !told->last_text().empty();
    recording_->input(sent_as ? told->last_text() : cast::key_text(key));
    return key;
  }

  void wait_us(Screen& screen, long long us) override {
    record_output(screen);
    ForwardingConsole::wait_us(screen, us);
    recording_->advance_us(us);
  }

  void finish(Screen& screen) override {
    if (!finished_) {
      finished_ = true;
      record_output(screen);
      std::string out;
      output_.give_back(screen, out);
      recording_->output(out);
    }
    ForwardingConsole::finish(screen);
  }

 private:
  // A key wait's marker: what is read, "key" or "line", then the question being asked where
  // there is one ("line: 'How much do you wish to bet?' "), its glyphs in UTF-8.
  std::string marker() const {
    std::string label = line_being_read_ && line_being_read_() ? "line" : "key";
    const std::string asked = question_ ? question_() : std::string();
    if (!asked.empty()) label += ": " + to_utf8(asked);
    return label;
  }

  // The fixed terminal's bytes for the screen as it is now, from a copy: the moves stay in the
  // model for the wrapped console's own engine.
  void record_output(const Screen& screen) {
    Screen copy = screen;
    std::string out;
    output_.present(copy, out);
    recording_->output(out);
  }

  std::shared_ptr<Recording> recording_;
  std::function<bool()> line_being_read_;
  std::function<std::string()> question_;
  TerminalOutput output_;
  KeyDecoder* decoder_;              // the wrapped console's, when it has one
  std::size_t paste_keys_left_ = 0;  // keys of the pasted line written already, still to be read
  bool loose_paste_ = false;         // within pasted keys written one by one
  bool finished_ = false;
};

}  // namespace

}  // namespace detail

ConsoleFactory recording_console_naming(ConsoleFactory wrapped,
                                        std::shared_ptr<Recording> recording,
                                        std::function<bool()> line_being_read,
                                        std::function<std::string()> question) {
  return [wrapped = std::move(wrapped), recording = std::move(recording),
          line_being_read = std::move(line_being_read),
          question = std::move(question)]() -> std::unique_ptr<Console> {
    std::unique_ptr<Console> inner = wrapped ? wrapped() : nullptr;
    if (!inner) throw CannotRun("no console to record");
    return std::make_unique<detail::RecordingConsole>(std::move(inner), recording, line_being_read,
                                                      question);
  };
}

ConsoleFactory recording_console_asking(ConsoleFactory wrapped,
                                        std::shared_ptr<Recording> recording,
                                        std::function<bool()> line_being_read) {
  return recording_console_naming(std::move(wrapped), std::move(recording),
                                  std::move(line_being_read), {});
}

}  // namespace zan
