// The guard at a program's top: every way a program's body can end becomes one status and at
// most one message on stderr, "NAME: MESSAGE", each of its lines within the 80 columns; and
// run_program runs the body in the console its
// caller makes, finished on every end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/files.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace {

// Tests run a body with descriptor 2 pointed at a temporary file, then compare the status returned
// and the exact bytes written. The first test sends plain bodies through run_main; the later ones
// give run_program a factory as well. WatchedConsole, which that factory makes, forwards to a
// scripted headless console and notes its reads, finish and destruction in a Fate held by the
// test. Each run_program case first resets the library, so that the console in place beforehand
// can be compared with the one in place afterwards.
struct Ended {
  int status = 0;
  std::string said;
};

// Runs `run` with stderr going to a file of the test's own.
Ended said_on_stderr(const std::function<int()>& run) {
  const std::string err = zan::test::make_temp_dir("guard") + "/stderr";
  // Text still buffered from before must go to the real stderr, not into the file.
  std::fflush(stderr);
  // A second descriptor for the real stderr, since the dup2 below makes descriptor 2 refer to the
  // file.
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* file = std::fopen(err.c_str(), "w");
  ::dup2(::fileno(file), STDERR_FILENO);
  Ended ended;
  ended.status = run();
  // Flushed while descriptor 2 is still the file; later, the text would miss `said` and reach the
  // real stderr.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(file);
  ended.said = zan::test::read_bytes(err);
  return ended;
}

// Runs `body` in run_main.
Ended guarded(const std::function<int()>& body) {
  return said_on_stderr([&] { return zan::run_main("game", body); });
}

TEST(ProgramGuard, EachEndGivesItsStatusAndOneLine) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    std::string said;
  };
  // The bodies that only throw spell out `-> int`: their return type would otherwise be deduced as
  // void, which std::function<int()> does not accept.
  const Case cases[] = {
      {"a normal end", [] { return 0; }, 0, ""},
      {"a status of its own", [] { return 7; }, 7, ""},
      {"END_PROGRAM", []() -> int { throw zan::ProgramEnd(3); }, 3, ""},
      {"the library not bound",
       []() -> int { throw zan::CannotRun("zanlib.exe: damaged routine library"); }, 1,
       "game: zanlib.exe: damaged routine library\n"},
      {"input closed", []() -> int { throw zan::InputClosed("input closed"); }, 1,
       "game: input closed\n"},
      {"a run-time error", []() -> int { throw zan::RuntimeError("KEYS.ZAN: file not found"); }, 2,
       "game: KEYS.ZAN: file not found\n"},
      {"any other exception", []() -> int { throw std::logic_error("broken"); }, 2,
       "game: broken\n"},
      {"a message wider than the 80 columns",
       []() -> int {
         // With "game: " before it the message is 96 columns wide. "the file" would still fit on
         // the first line, ending at column 78, but the break is expected after the semicolon, at
         // column 69.
         throw zan::RuntimeError(
             "KEYS.ZAN: not saved: the text of F3 holds a line end (code 13); the file is left "
             "as it was");
       },
       2,
       "game: KEYS.ZAN: not saved: the text of F3 holds a line end (code 13);\n"
       "  the file is left as it was\n"},
      {"something that is no exception", []() -> int { throw 42; }, 2,
       "game: stopped by an unexpected failure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended ended = guarded(c.body);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.said, c.said);
  }
}

// What became of a console after run_program has let it go.
struct Fate {
  int reads = 0;
  bool finished = false;
  bool destroyed = false;
};

// A console of the caller's: keys from a script, and its fate told to the test.
class WatchedConsole final : public zan::Console {
 public:
  WatchedConsole(Fate& fate, std::string_view keys) : fate_(fate) { keys_.type(keys); }
  ~WatchedConsole() override { fate_.destroyed = true; }

  void present(zan::Screen& screen) override { keys_.present(screen); }
  zan::Key read_key(zan::Screen& screen) override {
    // Counted before the key is asked for, so a read that throws counts too: READ_KEYS(3) on the
    // script "YN" makes 3 reads.
    ++fate_.reads;
    return keys_.read_key(screen);
  }
  void wait_us(zan::Screen& screen, long long us) override { keys_.wait_us(screen, us); }
  void finish(zan::Screen& screen) override {
    fate_.finished = true;
    keys_.finish(screen);
  }

 private:
  // A reference to the test's own Fate, because the console is already destroyed when the test
  // looks.
  Fate& fate_;
  zan::HeadlessConsole keys_;
};

TEST(RunProgram, TheBodyRunsInTheConsoleItsCallerMakesFinishedOnEveryEnd) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    std::string said;
    int reads;
  };
  // Every case gets the script "YN". The normal end returns 4 only if both keys reached the body,
  // and 9 otherwise.
  const Case cases[] = {
      {"a normal end", [] { return zan::READ_KEYS(2) == "YN" ? 4 : 9; }, 4, "", 2},
      {"END_PROGRAM", []() -> int { zan::END_PROGRAM(); }, 0, "", 0},
      {"input closed", [] { return static_cast<int>(zan::READ_KEYS(3).size()); }, 1,
       "game: input closed\n", 3},
      {"a run-time error", []() -> int { throw zan::RuntimeError("KEYS.ZAN: file not found"); }, 2,
       "game: KEYS.ZAN: file not found\n", 0},
      {"a message wider than the 80 columns",
       []() -> int {
         // No semicolon here, so the line is filled: it ends after "player's" at column 79, as
         // "next" would reach 84.
         throw zan::InputClosed(
             "input closed: the terminal hung up while the game waited for "
             "the player's next key");
       },
       1,
       "game: input closed: the terminal hung up while the game waited for the player's\n"
       "  next key\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zan::HeadlessConsole& before = zan::reset_for_test();
    Fate fate;
    int made = 0;
    const Ended ended = said_on_stderr([&] {
      return zan::run_program(
          "game",
          [&] {
            ++made;
            return std::make_unique<WatchedConsole>(fate, "YN");
          },
          c.body);
    });
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.said, c.said);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(fate.reads, c.reads);
    EXPECT_TRUE(fate.finished);
    EXPECT_TRUE(fate.destroyed);
    // The console in place before the run is back, and the next line shows that the body read none
    // of its keys from it.
    EXPECT_EQ(&zan::console(), &before);
    EXPECT_EQ(before.reads(), 0);
  }
}

TEST(RunProgram, NoConsoleMadeRunsNoBody) {
  struct Case {
    const char* what;
    zan::ConsoleFactory make;
    std::string said;
  };
  const Case cases[] = {
      {"the factory cannot make one",
       []() -> std::unique_ptr<zan::Console> { throw zan::CannotRun("no window to open"); },
       "game: no window to open\n"},
      {"the factory makes none", [] { return std::unique_ptr<zan::Console>(); },
       "game: no console to run in\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zan::HeadlessConsole& before = zan::reset_for_test();
    bool ran = false;
    const Ended ended = said_on_stderr([&] {
      // The body would return 0, so the expected status 1 cannot have come from it.
      return zan::run_program("game", c.make, [&] {
        ran = true;
        return 0;
      });
    });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.said, c.said);
    EXPECT_FALSE(ran);
    EXPECT_EQ(&zan::console(), &before);
  }
}

}  // namespace
