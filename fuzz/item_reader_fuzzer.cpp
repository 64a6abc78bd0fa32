// The item reader on arbitrary file bytes: READ_ITEM until the end-of-file error never crashes,
// no item holds a CR or LF, and the items are the file's lines as a plain split of its bytes
// gives them (CR LF, LF and a lone CR each end a line; a last line without an end still counts).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "zan/runtime.h"

namespace {

constexpr const char* kFileName = "ITEMS.ZAN";
std::filesystem::path work_dir;

void remove_work_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

std::vector<std::string> reference_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

void write_file(std::string_view bytes) {
  const int fd = ::open(kFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, "cannot create %s", kFileName);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(wrote > 0, "cannot write %s", kFileName);
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
}

}  // namespace

// Files are bare names in the current directory, so the target works in a directory of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/zan-item-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(name) != nullptr, "cannot make a work directory");
  work_dir = name;
  std::filesystem::current_path(work_dir);
  std::atexit(remove_work_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  write_file(bytes);
  const std::vector<std::string> expected = reference_lines(bytes);

  zan::OPEN_FILE(1, kFileName, zan::FileMode::Input);
  std::vector<std::string> items;
  bool ended = false;
  while (!ended) {
    try {
      items.push_back(zan::READ_ITEM(1));
    } catch (const zan::RuntimeError& error) {
      FUZZ_CHECK(std::string_view(error.what()).ends_with(": input past end of file"),
                 "READ_ITEM: %s", error.what());
      ended = true;
    }
    FUZZ_CHECK(items.size() <= expected.size(), "more items than lines (%zu)", expected.size());
  }
  zan::CLOSE_FILE(1);

  FUZZ_CHECK(items.size() == expected.size(), "%zu items from %zu lines", items.size(),
             expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(items[i].find_first_of("\r\n") == std::string::npos, "item %zu holds a line end",
               i + 1);
    FUZZ_CHECK(items[i] == expected[i], "item %zu differs from line %zu", i + 1, i + 1);
  }
  return 0;
}
