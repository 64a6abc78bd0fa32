// The guard at a program's top: every way a program's body can end becomes one status and at
// most one line on stderr, "NAME: MESSAGE".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"
#include "zan/runtime.h"

namespace {

struct Ended {
  int status = 0;
  std::string said;
};

// Runs `body` in run_main with stderr going to a file of the test's own.
Ended guarded(const std::function<int()>& body) {
  const std::string err = zan::test::make_temp_dir("guard") + "/stderr";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* file = std::fopen(err.c_str(), "w");
  ::dup2(::fileno(file), STDERR_FILENO);
  Ended ended;
  ended.status = zan::run_main("game", body);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(file);
  ended.said = zan::test::read_bytes(err);
  return ended;
}

TEST(ProgramGuard, EachEndGivesItsStatusAndOneLine) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    std::string said;
  };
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

}  // namespace
