// Small helpers the end-to-end tests share: whole files in and out, rows without their trailing
// blanks, and zanplay started as the tests start it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"

namespace zan::e2e {

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns false when the file could not be written whole.
inline bool write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// zanplay from `bin` in `dir` with a fixed seed and no pauses, then `args`; its errors captured.
inline RunOptions zanplay_in(const std::string& bin, const std::string& dir,
                             const std::vector<std::string>& args) {
  RunOptions options;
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
  fs::copy_file(fs::path(ZAN_LIB_DIR) / "libzanrt.so", lib / "libzanrt.so");
  return bin.string();
}

}  // namespace zan::e2e
