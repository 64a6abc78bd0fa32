// The routine-library frame: a library that the build's one CMake function makes, here the tests'
// own second.exe, says what it is when started, carries its checksum, and binds by its name
// through the same binding as zanlib.exe, its routines' signatures taken from the routines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

#include "library_seal.h"
#include "zan/runtime.h"
#include "zan/second_build.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

const std::string kSecondDir = ZAN_SECOND_DIR;
const std::string kSecond = kSecondDir + "/second.exe";

// PATH set for one test, the old one back afterwards.
class PathFor {
 public:
  explicit PathFor(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathFor() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  PathFor(const PathFor&) = delete;
  PathFor& operator=(const PathFor&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(RoutineLibraryFrame, ALibraryStartedAsAProgramSaysWhatItIsAndEndsWithStatusOne) {
  std::FILE* run = ::popen(("'" + kSecond + "'").c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string said;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, run)) > 0;) said.append(chunk, n);
  const int status = ::pclose(run);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said,
            "\nsecond.exe is a routine library of the ZAN game and cannot be run as a program.\n");
}

TEST(RoutineLibraryFrame, ALibraryCarriesItsChecksumAndBindsByItsName) {
  EXPECT_TRUE(zan::detail::read_seal(kSecond).intact());
  const PathFor path(kSecondDir);
  const zan::Library lib = zan::bind_library("frame_test", "second.exe", SECOND_BUILD_ID);
  EXPECT_EQ(lib.path(), kSecond);
  EXPECT_EQ(lib.signature("TWICE"), "void(float&)");
  EXPECT_EQ(lib.signature("BACC"), std::nullopt);
  float number = 21;
  lib.routine<void(float&)>("TWICE")(number);
  EXPECT_EQ(number, 42);
}

TEST(RoutineLibraryFrame, EachLibraryHasABuildIdentifierOfItsOwn) {
  EXPECT_STRNE(SECOND_BUILD_ID, ZANLIB_BUILD_ID);
  try {
    zan::load_library(kSecond, ZANLIB_BUILD_ID);
    ADD_FAILURE() << "second.exe bound as zanlib.exe";
  } catch (const zan::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find(kSecond + ": another build of the routine library"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
