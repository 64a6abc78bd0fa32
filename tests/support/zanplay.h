// The programs as the end-to-end tests start them: zanplay in the pseudo-terminal, and a
// program copied out of the build as an install lays it out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace zan::test {

// zanplay from `bin` in `dir` with a fixed seed and no pauses, then `args`; its errors captured.
inline e2e::RunOptions zanplay_in(const std::string& bin, const std::string& dir,
                                  const std::vector<std::string>& args) {
  e2e::RunOptions options;
  options.argv = {bin + "/zanplay", "--seed", "1", "--pace", "0"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = dir;
  options.capture_stderr = true;
  return options;
}

// `program` and libzanrt from the build copied under `root` as an install lays them out,
// root/bin/program and libzanrt in the library directory beside bin/, where the program's run
// path finds it. Returns root/bin.
inline std::string copy_installed(const std::string& root, const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path bin = fs::path(root) / "bin";
  const fs::path lib = fs::path(root) / ZAN_LIB_SUBDIR;
  fs::create_directories(bin);
  fs::create_directories(lib);
  fs::copy_file(fs::path(ZAN_BIN_DIR) / program, bin / program);
  fs::copy_file(fs::path(ZAN_LIB_DIR) / "libzanrt.so.1", lib / "libzanrt.so.1");
  return bin.string();
}

}  // namespace zan::test
