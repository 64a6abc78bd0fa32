// The narration as a transcript, for the tests: each wait for a key with something to say, its
// lines and then its question, one line each, a blank line between two waits, and what is said
// after the last wait as a last block. The same text the fixtures of tests/fixtures/narration/
// hold (see the README there).
#pragma once

#include <string>
#include <vector>

#include "zan/console.h"
#include "zan/narration.h"

namespace zan::test {

// One wait's words as lines of the transcript.
inline std::vector<std::string> transcript_lines(const Narration& said) {
  std::vector<std::string> lines = said.lines;
  if (!said.question.empty()) lines.push_back(said.question);
  return lines;
}

// Blocks of lines as the transcript's text: a line feed after each line, an empty line between
// two blocks.
inline std::string transcript_text(const std::vector<std::vector<std::string>>& blocks) {
  std::string text;
  for (const auto& block : blocks) {
    if (!text.empty()) text += "\n";
    for (const auto& line : block) text += line + "\n";
  }
  return text;
}

// Takes the narration at each key read of `keys`, as a console does; done() takes what is left
// at the end. The narration is turned on here.
class NarrationTaker {
 public:
  explicit NarrationTaker(HeadlessConsole& keys) {
    set_narration(true);
    keys.on_read([this](const Screen&, int) { take(); });
  }

  std::string done() {
    take();
    return transcript_text(blocks_);
  }

 private:
  void take() {
    const Narration said = take_narration();
    if (said.says_something()) blocks_.push_back(transcript_lines(said));
  }

  std::vector<std::vector<std::string>> blocks_;
};

}  // namespace zan::test
