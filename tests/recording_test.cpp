// The recording console over the headless one and its file: the markers and keys of a line read
// with a paste in it and of a one-key read, the time line moved by a pause, and the header's room
// for MARK.ZAN.
#include "zan/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/console.h"
#include "zan/errors.h"
#include "zan/runtime.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line is cut short";
  return lines;
}

zan::RecordingHeader header() {
  zan::RecordingHeader fields;
  fields.program = "test";
  fields.program_version = "1.0";
  fields.build = "b";
  fields.seed = 5;
  fields.credit = 1000;
  return fields;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::reset_for_test();
    zan::detail::reset_file_io();
    path_ = zan::test::make_temp_dir("recording_") + "/game.cast";
  }
  void TearDown() override { zan::detail::reset_file_io(); }
  std::string path_;
};

// The events without their times, each as CODE TEXT.
std::vector<std::string> events_of(const std::vector<std::string>& lines) {
  std::vector<std::string> events;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto code = line.find(", \"");
    events.push_back(line.substr(code + 3, 1) + " " +
                     line.substr(code + 8, line.size() - code - 10));
  }
  return events;
}

TEST_F(RecordingTest, MarkersBeforeEachKeyAndPasteBeforeAPastedText) {
  auto recording = zan::Recording::create(path_, false);
  recording->start(header());
  auto headless = std::make_unique<zan::HeadlessConsole>();
  for (char c : std::string("25")) headless->press(zan::Key::pasted(c));
  headless->type("0\ry");
  zan::ConsoleFactory inner = [&headless]() -> std::unique_ptr<zan::Console> {
    return std::move(headless);
  };
  zan::use_console(zan::recording_console(inner, recording)());
  zan::set_pause_step_us(1000);

  EXPECT_EQ(zan::READ_LINE(), "250");
  zan::PAUSE(3);
  EXPECT_EQ(zan::READ_KEYS(1), "y");

  std::vector<std::string> keys_and_markers;
  for (const auto& event : events_of(lines_of(read_all(path_)))) {
    if (event[0] != 'o') keys_and_markers.push_back(event);
  }
  EXPECT_EQ(keys_and_markers, (std::vector<std::string>{"m line", "m paste", "i 2", "i 5", "m line",
                                                        "i 0", "m line", "i \\r", "m key", "i y"}));
  // The pause moved the time line on by its 3 ms: the wait for "y" comes after it.
  const std::vector<std::string> lines = lines_of(read_all(path_));
  EXPECT_GE(std::stod(lines.back().substr(1)), 0.003) << lines.back();
}

// Each key wait's marker names the question the routine said it asked, its glyphs in UTF-8,
// whether or not the narration is on; a wait after something else was shown names none.
TEST_F(RecordingTest, MarkersNameTheQuestionBeingAsked) {
  auto recording = zan::Recording::create(path_, false);
  recording->start(header());
  auto headless = std::make_unique<zan::HeadlessConsole>();
  headless->type("7\ryn");
  zan::ConsoleFactory inner = [&headless]() -> std::unique_ptr<zan::Console> {
    return std::move(headless);
  };
  zan::use_console(zan::recording_console(inner, recording)());

  zan::narrate_question("KEY 7 - ");
  EXPECT_EQ(zan::READ_LINE(), "7");
  zan::narrate_question(std::string("Hearts \x03?"));
  EXPECT_EQ(zan::READ_KEYS(1), "y");
  zan::narrate("the title");
  EXPECT_EQ(zan::READ_KEYS(1), "n");

  std::vector<std::string> markers;
  for (const auto& event : events_of(lines_of(read_all(path_)))) {
    if (event[0] == 'm') markers.push_back(event);
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"m line: KEY 7 - ", "m line: KEY 7 - ",
                                               "m key: Hearts \u2665?", "m key"}));
}

TEST_F(RecordingTest, MarkZanGoesIntoTheHeadersRoomInPlace) {
  auto recording = zan::Recording::create(path_, false);
  recording->start(header());
  recording->mark("adieu");
  const std::vector<std::string> before = lines_of(read_all(path_));
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].find("mark_zan"), std::string::npos);

  // Too large for the room: refused, nothing changed.
  EXPECT_FALSE(recording->add_mark_zan(std::string(4096, 'x')));
  EXPECT_EQ(lines_of(read_all(path_)), before);

  EXPECT_TRUE(recording->add_mark_zan("654321"));
  const std::vector<std::string> after = lines_of(read_all(path_));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].size(), before[0].size());
  EXPECT_NE(after[0].find(", \"mark_zan\": \"NjU0MzIx\"   "), std::string::npos) << after[0];
  EXPECT_EQ(after[0].substr(0, after[0].find(", \"mark_zan\"")),
            before[0].substr(0, after[0].find(", \"mark_zan\"")));
  EXPECT_EQ(after[1], before[1]);
  // The events go on after the header, not over it.
  recording->mark("end");
  EXPECT_EQ(lines_of(read_all(path_)).size(), 3u);
}

TEST_F(RecordingTest, AFileThereOrNoDescriptorIsRefused) {
  { std::ofstream(path_) << "keep"; }
  EXPECT_THROW(zan::Recording::create(path_, false), zan::CannotRun);
  EXPECT_EQ(read_all(path_), "keep");
  auto replaced = zan::Recording::create(path_, true);
  EXPECT_EQ(read_all(path_), "");

  EXPECT_THROW(zan::Recording::adopt(-1, 0), zan::RuntimeError);
  const int read_only = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  EXPECT_THROW(zan::Recording::adopt(read_only, 0), zan::RuntimeError);
  ::close(read_only);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_THROW(zan::Recording::adopt(pipe_ends[1], 0), zan::RuntimeError);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// The recording's file goes through the platform's table of file calls: a fault hook there fails
// its making, its header and its events, each with the system's reason. A failed event is said
// once and stops the recording, the game going on; a failed rewrite of the header leaves it as
// it was.
TEST_F(RecordingTest, AFaultOfTheFileSaysWhyTheRecordingFailed) {
  const auto failing_open = [](int error) {
    return [error](const char*) {
      errno = error;
      return -1;
    };
  };
  struct Case {
    const char* what;
    bool replace;
    std::function<void(zan::detail::FileIo&)> break_io;
    std::string message;
  };
  const Case cases[] = {
      {"making a new file", false,
       [&](zan::detail::FileIo& io) { io.create_exclusive = failing_open(EACCES); },
       "cannot record to " + path_ + ": Permission denied"},
      {"recording over a file", true,
       [&](zan::detail::FileIo& io) { io.create_or_truncate = failing_open(EROFS); },
       "cannot record to " + path_ + ": Read-only file system"},
      {"writing the header", false,
       [](zan::detail::FileIo& io) {
         io.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "cannot record to " + path_ + ": No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zan::detail::reset_file_io();
    c.break_io(zan::detail::file_io());
    try {
      zan::Recording::create(path_, c.replace)->start(header());
      ADD_FAILURE() << "recorded";
    } catch (const zan::CannotRun& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    zan::detail::reset_file_io();
    std::remove(path_.c_str());
  }

  auto recording = zan::Recording::create(path_, false);
  recording->start(header());
  recording->mark("first");
  const std::string before = read_all(path_);
  int writes = 0;
  zan::detail::file_io().write = [&writes](int, const void*, std::size_t) -> ssize_t {
    ++writes;
    errno = ENOSPC;
    return -1;
  };
  zan::detail::file_io().pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  ::testing::internal::CaptureStderr();
  recording->mark("second");
  recording->input("y");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "recording stopped: No space left on device\n");
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(recording->add_mark_zan("654321"));
  zan::detail::reset_file_io();
  EXPECT_EQ(read_all(path_), before);
}

}  // namespace
