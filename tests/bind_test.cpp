// Binding to zanlib.exe: the library of this build loads, every wrong file is refused with its
// path and the reason, and routines are found by name and signature.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

const std::string kBin = ZAN_BIN_DIR;
const std::string kFakes = ZAN_FAKES_DIR;

std::string load_error(const std::string& path) {
  try {
    zan::load_zanlib(path, ZANLIB_BUILD_ID);
  } catch (const zan::RuntimeError& e) {
    return e.what();
  }
  return "loaded";
}

TEST(Binding, LoadsTheLibraryOfThisBuild) {
  const zan::Library lib = zan::load_zanlib(kBin + "/zanlib.exe", ZANLIB_BUILD_ID);
  EXPECT_EQ(lib.table().magic, zan::kTableMagic);
  EXPECT_STREQ(lib.table().build_id, ZANLIB_BUILD_ID);
  EXPECT_FALSE(lib.has("NOSUCH"));
}

TEST(Binding, RefusesEveryWrongLibraryWithItsPathAndReason) {
  const std::string text_file = ::testing::TempDir() + "/not_a_library.exe";
  std::ofstream(text_file) << "just some text\n";
  // Cut inside the segments the loader maps (the loader would fault on the missing pages).
  const std::string cut_file = ::testing::TempDir() + "/cut_short.exe";
  {
    std::ifstream whole(kBin + "/zanlib.exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    std::ofstream(cut_file, std::ios::binary) << bytes.substr(0, 4096);
  }
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {kFakes + "/fake_other_build.so", "another build of the routine library"},
      {kFakes + "/fake_bad_magic.so", "damaged routine library"},
      {kFakes + "/fake_bad_abi.so", "interface version 99"},
      {std::string(ZAN_LIB_DIR) + "/libzanrt.so", "no routine table"},
      {text_file, "cannot be loaded"},
      {cut_file, "damaged routine library (the file is cut short)"},
      {kBin + "/no_such_file.exe", "cannot be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = load_error(c.path);
    EXPECT_EQ(message.rfind(c.path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

TEST(Binding, RoutinesAreFoundByNameAndSignature) {
  const zan::Library lib = zan::load_zanlib(kFakes + "/fake_other_build.so", "another-build");
  float credit = 10;
  lib.routine<void(float&)>("BACC")(credit);
  EXPECT_EQ(credit, 11);
  EXPECT_THROW(lib.routine<void()>("BACC"), zan::RuntimeError);
  EXPECT_THROW(lib.routine<void(float&)>("bacc"), zan::RuntimeError);
}

}  // namespace
