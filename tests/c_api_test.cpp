// The C interface's guard: every failure of a service or a routine comes back as a status with
// its message, never as an exception; text results and their truncation; the body run inside a
// program's terminal when there is none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/zan.h"
#include "zan/zanlib_build.h"

namespace {

// Copying the C string at once keeps the message whatever a later call does to the library's own
// text.
std::string last_error() {
  return zan_last_error();
}

// Loads the build's library by the path and build id of this build. A failed load is recorded but
// does not stop the test, so the caller must check for null before using the handle, and releases
// it when done.
zan_library* zanlib() {
  const std::string path = std::string(ZAN_BIN_DIR) + "/zanlib.exe";
  zan_library* lib = nullptr;
  EXPECT_EQ(zan_load(path.data(), path.size(), ZANLIB_BUILD_ID, std::strlen(ZANLIB_BUILD_ID), &lib),
            ZAN_OK)
      << last_error();
  return lib;
}

// Each test starts from reset state with its own new directory as the working directory, so a bare
// name such as ITEMS.ZAN lands in it.
class CInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::reset_for_test();
    dir_ = zan::test::make_temp_dir("c_api");
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir("/"), 0); }

  // Must be absolute: paths are still built from it after the working directory has changed.
  std::string dir_;
};

TEST_F(CInterface, EachFailureIsAStatusWithItsMessage) {
  zan_library* lib = zanlib();
  ASSERT_NE(lib, nullptr);
  const zan_routine* absolute = nullptr;
  // The look-up has to succeed under the right signature, so that the failure in the first case
  // can come only from the call.
  ASSERT_EQ(zan_find_routine(lib, "ABSOLUTE", 8, ZAN_SIG_INT16, &absolute), ZAN_OK);
  // The call is deferred in a function so that it runs inside the loop, under its own trace, with
  // its message read straight after. The message need only contain the expected text.
  struct Case {
    const char* what;
    std::function<zan_status()> call;
    zan_status status;
    std::string said;
  };
  // The cases capture these by reference, so they are declared before the table and outlive it.
  char text[8];
  std::size_t length = 0;
  std::int16_t offset = 0;
  const Case cases[] = {
      {"a routine that throws", [&] { return zan_call_int16(absolute, &offset); },
       ZAN_RUNTIME_ERROR, "ABSOLUTE: machine code cannot be called on this system"},
      {"a file that is not there", [] { return zan_open_file(1, "NONE.ZAN", 8, ZAN_INPUT, 0); },
       ZAN_RUNTIME_ERROR, "NONE.ZAN: file not found"},
      {"a file number never opened", [&] { return zan_read_item(3, text, sizeof text, &length); },
       ZAN_RUNTIME_ERROR, "file #3 not open"},
      {"no key left to read", [&] { return zan_read_keys(1, text, sizeof text, &length); },
       ZAN_INPUT_CLOSED, "input closed"},
      {"END_PROGRAM", [] { return zan_end_program(); }, ZAN_PROGRAM_ENDED, "the program ended"},
      {"no such file mode",
       [] { return zan_open_file(1, "A.ZAN", 5, static_cast<zan_file_mode>(7), 0); },
       ZAN_INVALID_ARGUMENT, "no such file mode"},
      {"a file mode below the first",
       [] { return zan_open_file(1, "A.ZAN", 5, static_cast<zan_file_mode>(-1), 0); },
       ZAN_INVALID_ARGUMENT, "no such file mode"},
      {"no such signature",
       [&] {
         const zan_routine* r = nullptr;
         return zan_find_routine(lib, "MIN", 3, static_cast<zan_signature>(9), &r);
       },
       ZAN_INVALID_ARGUMENT, "no such signature"},
      {"a signature below the first",
       [&] {
         const zan_routine* r = nullptr;
         // A negative value needs its own case: a check of the upper end alone could let it
         // through.
         return zan_find_routine(lib, "MIN", 3, static_cast<zan_signature>(-1), &r);
       },
       ZAN_INVALID_ARGUMENT, "no such signature"},
      {"no such line end for a text",
       [] { return zan_print_text(nullptr, 0, static_cast<zan_line_end>(77)); },
       ZAN_INVALID_ARGUMENT, "no such line end"},
      {"a line end below the first for a text",
       [] { return zan_print_text("A", 1, static_cast<zan_line_end>(-1)); }, ZAN_INVALID_ARGUMENT,
       "no such line end"},
      {"no such line end for a number",
       [] { return zan_print_number(1, static_cast<zan_line_end>(2)); }, ZAN_INVALID_ARGUMENT,
       "no such line end"},
      {"a library not there",
       [] {
         zan_library* none = nullptr;
         // The length is that of the path without its closing zero, 23 here, and must change with
         // the text.
         return zan_load("/nonexistent/zanlib.exe", 23, "x", 1, &none);
       },
       ZAN_RUNTIME_ERROR, "/nonexistent/zanlib.exe: cannot be read"},
      {"a device, which never ends",
       [] {
         zan_library* none = nullptr;
         return zan_load("/dev/zero", 9, "x", 1, &none);
       },
       ZAN_RUNTIME_ERROR, "/dev/zero: not a regular file"},
      {"a FIFO, whose open would wait for a writer",
       [&] {
         zan_library* none = nullptr;
         const std::string fifo = dir_ + "/zanlib.exe";
         // If the FIFO cannot be made, ZAN_OK differs from the status expected, so the case fails
         // instead of passing untested.
         if (::mkfifo(fifo.c_str(), 0600) != 0) return ZAN_OK;
         return zan_load(fifo.data(), fifo.size(), "x", 1, &none);
       },
       ZAN_RUNTIME_ERROR, dir_ + "/zanlib.exe: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.status);
    EXPECT_NE(last_error().find(c.said), std::string::npos) << last_error();
  }
  // Nothing was printed by the calls refused.
  int row = 0, col = 0;
  ASSERT_EQ(zan_cursor(&row, &col), ZAN_OK);
  // Row and column fold into one number: 1 * 100 + 1 is the top left corner, while a cursor one
  // column on would give 102.
  EXPECT_EQ(row * 100 + col, 101);
  zan_release(lib);
}

TEST_F(CInterface, ExitStatusesAreThePrograms) {
  // A cut text and a program that ended itself count as success; a program that cannot run or runs
  // out of input gives 1, and a runtime error or a bad argument gives 2.
  const std::pair<zan_status, int> cases[] = {
      {ZAN_OK, 0},           {ZAN_TRUNCATED, 0},     {ZAN_PROGRAM_ENDED, 0},    {ZAN_CANNOT_RUN, 1},
      {ZAN_INPUT_CLOSED, 1}, {ZAN_RUNTIME_ERROR, 2}, {ZAN_INVALID_ARGUMENT, 2},
  };
  for (const auto& [status, exit_status] : cases) {
    EXPECT_EQ(zan_exit_status(status), exit_status) << status;
  }
}

// Items written through the calls read back in order; an item longer than the buffer is cut,
// and the next read gives the next item.
TEST_F(CInterface, FileItemsRoundTripAndATruncatedItemIsConsumed) {
  // The comma must not split an item, the empty line must come back as an item of length 0, and
  // the low character codes must pass unchanged.
  const std::string lines[] = {"FIRST, WITH A COMMA", "", "\x03\x04 SUITS"};
  ASSERT_EQ(zan_open_file(2, "ITEMS.ZAN", 9, ZAN_OUTPUT, 0), ZAN_OK) << last_error();
  for (const std::string& line : lines) {
    ASSERT_EQ(zan_write_line(2, line.data(), line.size()), ZAN_OK) << last_error();
  }
  // Closing comes before the bytes are compared, and frees number 2 to be opened again for input.
  ASSERT_EQ(zan_close_file(2), ZAN_OK) << last_error();
  EXPECT_EQ(zan::test::read_bytes(dir_ + "/ITEMS.ZAN"),
            "FIRST, WITH A COMMA\r\n\r\n\x03\x04 SUITS\r\n");

  ASSERT_EQ(zan_open_file(2, "ITEMS.ZAN", 9, ZAN_INPUT, 0), ZAN_OK) << last_error();
  // Exactly the size of FIRST, with no room for a closing zero, so the text is compared by its
  // size.
  char item[5];
  std::size_t length = 0;
  EXPECT_EQ(zan_read_item(2, item, sizeof item, &length), ZAN_TRUNCATED);
  // The length is the whole item's, 19, though only 5 characters fitted; a caller can tell from it
  // how much was lost.
  EXPECT_EQ(length, lines[0].size());
  EXPECT_EQ(std::string(item, sizeof item), "FIRST");
  // This gives the empty second item, not the rest of the first.
  EXPECT_EQ(zan_read_item(2, item, sizeof item, &length), ZAN_OK);
  EXPECT_EQ(length, 0u);
  char whole[32];
  EXPECT_EQ(zan_read_item(2, whole, sizeof whole, &length), ZAN_OK);
  EXPECT_EQ(std::string(whole, length), lines[2]);
  EXPECT_EQ(zan_close_file(2), ZAN_OK);
}

// Without a terminal the body never runs: the program's message is said, its status is 1, and
// the reason is zan_last_error's. Run in a child of its own session, which has none.
TEST_F(CInterface, WithoutATerminalTheBodyNeverRuns) {
  const std::string said = dir_ + "/stderr";
  const std::string result = dir_ + "/result";
  // Flushed before the fork, so the child does not inherit unwritten output that could then appear
  // twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child's memory is its own, so it reports through the two files and its exit code, and
  // leaves by _exit so that it does not go on into the test runner. Codes 100 and 101 tell which
  // set-up step failed.
  if (child == 0) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDONLY);
    const int err_fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd < 0 || err_fd < 0) ::_exit(100);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // Starting values that differ from what a run would store: ran becomes 1 only if the body is
    // called, and -1 shows an exit status left unset.
    int ran = 0;
    int exit_status = -1;
    const zan_status status = zan_run_program(
        "cgame", 5,
        [](void* data) {
          *static_cast<int*>(data) = 1;
          return ZAN_OK;
        },
        &ran, &exit_status);
    std::FILE* out = std::fopen(result.c_str(), "w");
    if (out == nullptr) ::_exit(101);
    std::fprintf(out, "%d %d %d %s", static_cast<int>(status), ran, exit_status, zan_last_error());
    // Needed before _exit, which does not flush stdio buffers.
    std::fclose(out);
    ::_exit(0);
  }
  int wait_status = 0;
  // Waiting first ensures that both files are complete before they are read.
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;
  EXPECT_EQ(zan::test::read_bytes(result),
            std::to_string(ZAN_CANNOT_RUN) + " 0 1 no terminal to run in");
  // The program's name is put before the message on standard error only; the last error holds the
  // bare reason.
  EXPECT_EQ(zan::test::read_bytes(said), "cgame: no terminal to run in\n");
}

}  // namespace
