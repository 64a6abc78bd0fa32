// The cursor position report (Esc [ 6 n, terminfo's u7; answered as Esc [ row ; column R)
// before and after a glyph tells the cells the terminal drew it in.
#include "glyph_width_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "file_handle.h"
#include "terminfo.h"

namespace zan::detail {
namespace {

constexpr const char* kBoxGlyph = "\xe2\x94\x80";  // ─, U+2500, of ambiguous width
constexpr int kSendWaitMs = 200;

long long now_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000;
}

bool send(int fd, const std::string& bytes) {
  WriteOptions options;
  options.wait_ms = kSendWaitMs;
  return !write_all(fd, bytes, options);
}

// The next report, read a byte at a time so that nothing after it is taken from the terminal;
// none once `deadline_us` has passed or input has ended. A byte that was already there when the
// one before it was read was sent with it, as the key decoder needs to know (Alt and a key).
// With `status_asked`, the answer waited for is the device status instead, and an empty report
// stands for it.
std::optional<KeyDecoder::CursorReport> next_report(int fd, KeyDecoder& decoder,
                                                    long long deadline_us,
                                                    bool status_asked = false) {
  bool waiting = false;
  for (;;) {
    if (auto report = decoder.take_cursor_report()) return report;
    if (status_asked && decoder.answers_owed(KeyDecoder::AnswerKind::Status) == 0) {
      return KeyDecoder::CursorReport{};
    }
    const long long left = deadline_us - now_us();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    if ((p.revents & POLLIN) == 0) return std::nullopt;  // hung up: the read path will say so
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) {
      decoder.feed(byte, now_us(), waiting);
      int queued = 0;
      waiting = ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return std::nullopt;
    }
  }
}

using AnswerKind = KeyDecoder::AnswerKind;

constexpr std::string_view kFeatureRequests = "\x1b[>0q\x1b[?2026$p";  // XTVERSION, DECRQM 2026
constexpr std::string_view kStatusRequest = "\x1b[5n";

void expect_answers_to(KeyDecoder& decoder, std::string_view requests) {
  if (requests.empty()) return;
  decoder.expect_answer(AnswerKind::Version);
  decoder.expect_answer(AnswerKind::Mode);
}

// The answers that came to `requests`; the ones that did not come by the answer to the request
// after them never will, and are no longer waited for. `later_answered`: that answer came.
TerminalAnswers collect_answers(KeyDecoder& decoder, std::string_view requests,
                                bool later_answered) {
  TerminalAnswers answers;
  answers.status = later_answered;
  if (requests.empty()) return answers;
  if (later_answered) {
    decoder.stop_expecting(AnswerKind::Version);
    decoder.stop_expecting(AnswerKind::Mode);
  }
  while (auto answer = decoder.take_answer()) {
    if (answer->kind == AnswerKind::Version) answers.version = answer->text;
    // Set (1) or reset (2): the terminal has the mode; 0 and the permanent states say it has not
    // one that can be used.
    if (answer->kind == AnswerKind::Mode && answer->mode == 2026) {
      answers.synchronized = answer->state == 1 || answer->state == 2;
    }
  }
  return answers;
}

int terminal_cols(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The cells between two reports on one row: 1 or 2, else 0 (a wrap, or an answer that makes no
// sense).
int cells_between(const std::optional<KeyDecoder::CursorReport>& before,
                  const std::optional<KeyDecoder::CursorReport>& after) {
  if (!before || !after || before->row != after->row) return 0;
  const int cells = after->col - before->col;
  return cells == 1 || cells == 2 ? cells : 0;
}

}  // namespace

GlyphCells measure_ambiguous_width(int fd, KeyDecoder& decoder, const TerminalCaps& caps,
                                   std::string_view requests) {
  std::string ask = terminfo::string("u7");
  if (ask.empty()) ask = "\x1b[6n";

  expect_answers_to(decoder, requests);
  decoder.expect_cursor_report();
  if (!send(fd, std::string(requests) + ask)) return {};
  const auto found = next_report(fd, decoder, now_us() + kCursorReportWaitUs);
  if (!found) return {};

  const char line = caps.smacs.empty() ? 0 : caps.acs['q'];  // the line-drawing set's ─
  const int room = line != 0 ? 4 : 2;                        // each glyph may take two cells
  if (found->col + room - 1 > terminal_cols(fd)) {
    GlyphCells unknown;
    unknown.answered = true;
    return unknown;
  }

  std::string probe = kBoxGlyph + ask;
  decoder.expect_cursor_report();
  if (line != 0) {
    terminfo::put(probe, caps.enacs);
    terminfo::put(probe, caps.smacs);
    probe += line;
    terminfo::put(probe, caps.rmacs);
    probe += ask;
    decoder.expect_cursor_report();
  }
  const bool sent = send(fd, probe);
  const long long deadline = now_us() + kCursorReportWaitUs;
  const auto after_glyph = sent ? next_report(fd, decoder, deadline) : std::nullopt;
  const auto after_line = sent && line != 0 ? next_report(fd, decoder, deadline) : std::nullopt;
  GlyphCells cells;
  cells.answered = true;
  cells.glyph = cells_between(found, after_glyph);
  cells.line_drawing = cells_between(after_glyph, after_line);

  // Blanks over what was written (all the room where the answers did not say), and the cursor
  // back where it was found.
  const int written = cells.glyph != 0 && (line == 0 || cells.line_drawing != 0)
                          ? cells.glyph + cells.line_drawing
                          : room;
  std::string erase;
  terminfo::put(erase, caps.cup, found->row - 1, found->col - 1);
  erase.append(static_cast<std::size_t>(written), ' ');
  terminfo::put(erase, caps.cup, found->row - 1, found->col - 1);
  send(fd, erase);
  return cells;
}

std::string_view feature_requests(std::string_view term) {
  for (std::string_view family :
       {"xterm", "alacritty", "foot", "kitty", "wezterm", "ghostty", "tmux", "screen"}) {
    if (term.starts_with(family)) return kFeatureRequests;
  }
  return {};
}

TerminalAnswers ask_terminal(int fd, KeyDecoder& decoder, std::string_view requests) {
  expect_answers_to(decoder, requests);
  decoder.expect_answer(AnswerKind::Status);
  if (!send(fd, std::string(requests) + std::string(kStatusRequest))) {
    return collect_answers(decoder, requests, false);
  }
  const bool answered = next_report(fd, decoder, now_us() + kCursorReportWaitUs, true).has_value();
  return collect_answers(decoder, requests, answered);
}

TerminalAnswers answers_before_report(KeyDecoder& decoder, std::string_view requests,
                                      const GlyphCells& cells) {
  return collect_answers(decoder, requests, cells.answered);
}

}  // namespace zan::detail
