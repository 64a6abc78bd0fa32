// The console in a browser: the screen goes through the output engine, with the capabilities of
// xterm-256color fixed at build time, into the page's xterm.js; the bytes xterm.js hands over
// for typed keys go through the key decoder. A read or a pause suspends the program (Asyncify)
// until the page has a key or the time is up, so nothing runs while it waits.
#include "web_console.h"

#include <emscripten.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "key_decoder.h"
#include "terminal_keys.h"
#include "terminal_output.h"
#include "xterm_caps.h"
#include "zan/console.h"
#include "zan/narration.h"

// The page's side (web/page/zan_page.js) is Module.zanPage.
// clang-format off
EM_JS(void, zan_page_write, (const char* bytes, int size), {
  Module.zanPage.write(HEAPU8.slice(bytes, bytes + size));
});
// Up to `room` bytes of typed input into `into`; waits for some until `timeout_ms` has passed
// (-1: without end). `line_read` says whether a line is read (a paste goes only into one).
// Returns the count, 0 when the time ran out or a paste was dropped.
EM_ASYNC_JS(int, zan_page_read, (char* into, int room, double timeout_ms, int line_read), {
  const bytes = await Module.zanPage.read(room, timeout_ms, line_read !== 0);
  HEAPU8.set(bytes, into);
  return bytes.length;
});
EM_ASYNC_JS(void, zan_page_sleep, (double ms), {
  await Module.zanPage.sleep(ms);
});
// The time, in microseconds (the page keeps each answer for its recorder).
EM_JS(double, zan_page_now_us, (), {
  return Module.zanPage.now();
});
EM_JS(void, zan_page_clear, (), {
  Module.zanPage.clear();
});
EM_ASYNC_JS(void, zan_page_refresh_files, (), {
  await Module.zanPage.refreshFiles();
});
// The texts the function keys type now: `count` texts, one after another in `bytes`, each of
// `sizes[i]` bytes.
EM_JS(void, zan_page_key_texts, (const char* bytes, const int* sizes, int count), {
  const texts = [];
  let at = bytes;
  for (let i = 0; i < count; ++i) {
    const size = HEAP32[(sizes >> 2) + i];
    texts.push(HEAPU8.slice(at, at + size));
    at += size;
  }
  Module.zanPage.keyTexts(texts);
});
// One line of what the narration says at this wait (code page 437); `last` ends the wait's
// message.
EM_JS(void, zan_page_say, (const char* text, int size, int last), {
  Module.zanPage.say(HEAPU8.slice(text, text + size), last);
});
EM_JS(void, zan_page_reading_file, (const char* name, int size), {
  Module.zanPage.readingFile(UTF8ToString(name, size));
});
EM_JS(void, zan_page_tell, (const char* text, int size), {
  Module.zanPage.tell(UTF8ToString(text, size));
});
// clang-format on

namespace zan::detail {
namespace {

// Input is taken in pieces of this many bytes.
constexpr int kReadBytes = 256;

long long now_us() {
  return static_cast<long long>(zan_page_now_us());
}

class WebConsole final : public DecodingConsole {
 public:
  WebConsole(std::function<bool()> line_being_read, std::function<const std::string&(int)> key_text)
      : output_(TerminalCaps::from_description(xterm::description(), false), true),
        line_being_read_(std::move(line_being_read)),
        key_text_(std::move(key_text)) {
    decoder_.add_keys(key_strings(xterm::description()));
  }

  void present(Screen& screen) override {
    if (finished_) return;
    std::string out;
    output_.present(screen, out);
    send(out);
  }

  Key read_key(Screen& screen) override {
    present(screen);
    show_key_texts();
    say_narration();
    for (;;) {
      if (auto key = decoder_.take()) return *key;
      const long long deadline = decoder_.deadline_us();
      double timeout_ms = -1;
      if (deadline >= 0) {
        const long long left = deadline - now_us();
        timeout_ms = left > 0 ? static_cast<double>(left) / 1000.0 : 0.0;
      }
      char bytes[kReadBytes];
      const int n = zan_page_read(bytes, kReadBytes, timeout_ms, line_being_read_() ? 1 : 0);
      if (n > 0) decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now_us());
      decoder_.tick(now_us());
    }
  }

  void wait_us(Screen& screen, long long us) override {
    present(screen);
    if (us > 0) zan_page_sleep(static_cast<double>(us) / 1000.0);
  }

  KeyDecoder& key_decoder() override { return decoder_; }

  void finish(Screen& screen) override {
    if (finished_) return;
    std::string out;
    output_.present(screen, out);
    output_.give_back(screen, out);
    send(out);
    finished_ = true;
  }

 private:
  static void send(const std::string& bytes) {
    if (!bytes.empty()) zan_page_write(bytes.data(), static_cast<int>(bytes.size()));
  }

  // The page told the texts the function keys type, at the first read and whenever they have
  // changed since (a title, the key editor).
  void show_key_texts() {
    std::array<std::string, kFunctionKeys> texts;
    for (int n = 1; n <= kFunctionKeys; ++n) texts[static_cast<std::size_t>(n - 1)] = key_text_(n);
    if (texts_shown_ && *texts_shown_ == texts) return;
    std::string bytes;
    std::array<int, kFunctionKeys> sizes{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      bytes += texts[i];
      sizes[i] = static_cast<int>(texts[i].size());
    }
    zan_page_key_texts(bytes.data(), sizes.data(), kFunctionKeys);
    texts_shown_ = std::move(texts);
  }

  // The page told what the narration has to say at this wait, where it has anything, its
  // question last: the page's program keeps the narration on, and its live region speaks it
  // while the reader is on. Kept out of read_key, which Asyncify instruments since it waits:
  // this part never does.
  [[gnu::noinline]] static void say_narration() {
    if (!narration()) return;
    const Narration said = take_narration();
    const std::size_t count = said.lines.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& line = said.lines[i];
      zan_page_say(line.data(), static_cast<int>(line.size()),
                   i + 1 == count && said.question.empty() ? 1 : 0);
    }
    if (!said.question.empty()) {
      zan_page_say(said.question.data(), static_cast<int>(said.question.size()), 1);
    }
  }

  TerminalOutput output_;
  KeyDecoder decoder_;
  std::function<bool()> line_being_read_;  // a paste is kept only for a line
  std::function<const std::string&(int)> key_text_;
  std::optional<std::array<std::string, kFunctionKeys>> texts_shown_;
  bool finished_ = false;
};

}  // namespace

}  // namespace zan::detail

namespace zan::web {

std::unique_ptr<Console> make_console(std::function<bool()> line_being_read,
                                      std::function<const std::string&(int)> key_text) {
  return std::make_unique<detail::WebConsole>(std::move(line_being_read), std::move(key_text));
}

void clear_terminal() {
  zan_page_clear();
}

void refresh_files() {
  zan_page_refresh_files();
}

void reading_file(std::string_view name) {
  zan_page_reading_file(name.data(), static_cast<int>(name.size()));
}

void tell(std::string_view line) {
  zan_page_tell(line.data(), static_cast<int>(line.size()));
}

}  // namespace zan::web
