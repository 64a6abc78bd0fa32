// Binding to zanlib.exe: the library of this build loads, every wrong file is refused with its
// path and the reason, and routines are found by name and signature.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library_seal.h"
#include "support/elf_layout.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

const std::string kBin = ZAN_BIN_DIR;
const std::string kFakes = ZAN_FAKES_DIR;

using zan::test::elf_layout;
using zan::test::ElfLayout;
using zan::test::read_bytes;

void write_bytes(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(zan::test::write_bytes(path, bytes)) << path;
}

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
  const std::string dir = zan::test::make_temp_dir("binding");
  const std::string text_file = dir + "/not_a_library.exe";
  write_bytes(text_file, "just some text\n");
  // Cut inside the segments the loader maps (the loader would fault on the missing pages).
  const std::string cut_file = dir + "/cut_short.exe";
  write_bytes(cut_file, read_bytes(kBin + "/zanlib.exe").substr(0, 4096));
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {kFakes + "/fake_other_build.so", "another build of the routine library"},
      {kFakes + "/fake_bad_magic.so", "damaged routine library"},
      {kFakes + "/fake_bad_abi.so", "interface version 99"},
      {std::string(ZAN_LIB_DIR) + "/libzanrt.so",
       "not a ZAN routine library (it carries no checksum)"},
      {text_file, "not a ZAN routine library (not an ELF file)"},
      {cut_file, "damaged routine library (the file is cut short)"},
      {kBin + "/no_such_file.exe", "cannot be read: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = load_error(c.path);
    EXPECT_EQ(message.rfind(c.path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

// A routine library's file is at most 64 MB, and reading it never holds more, whatever its size
// is said to be: a larger file is refused by its size with nothing read, or, when its size is
// said to be 10 bytes, by the byte past the bound. A file of the bound itself is read, and a
// library whose size is said to be 10 bytes is read whole and loads.
TEST(Binding, AFileLargerThanALibraryCanBeIsRefusedWithoutReadingIt) {
  const std::string dir = zan::test::make_temp_dir("binding");
  const std::uint64_t bound = zan::detail::kLibraryFileLimit;
  ASSERT_EQ(bound, 64u * 1024 * 1024);
  const std::uint64_t library_size = read_bytes(kBin + "/zanlib.exe").size();
  struct Case {
    const char* what;
    std::uint64_t sparse_size;  // a sparse file of this size, or 0: zanlib.exe itself
    bool size_lies;             // its size said to be 10 bytes
    std::uint64_t read;         // bytes read at most
    const char* reason;         // the start of the refusal, or "loaded"
  };
  constexpr const char* kTooLarge = "not a ZAN routine library (too large)";
  const Case cases[] = {
      {"a sparse file of 3 GB", 3ull << 30, false, 0, kTooLarge},
      {"one byte past the bound", bound + 1, false, 0, kTooLarge},
      {"3 GB said to be 10 bytes", 3ull << 30, true, bound + 1, kTooLarge},
      {"one byte past the bound said to be 10 bytes", bound + 1, true, bound + 1, kTooLarge},
      {"the bound itself", bound, false, bound, "not a ZAN routine library (not an ELF file)"},
      {"zanlib.exe said to be 10 bytes", 0, true, library_size, "loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = kBin + "/zanlib.exe";
    if (c.sparse_size != 0) {
      path = dir + "/zanlib.exe";
      write_bytes(path, "");
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.sparse_size)), 0);
    }
    zan::detail::reset_file_io();
    std::uint64_t read = 0;
    zan::detail::FileIo& io = zan::detail::file_io();
    io.pread = [&read](int fd, void* into, std::size_t size, off_t offset) {
      const ssize_t n = ::pread(fd, into, size, offset);
      if (n > 0) read += static_cast<std::uint64_t>(n);
      return n;
    };
    if (c.size_lies) {
      io.fstat = [real = io.fstat](zan::detail::FileHandle fd, zan::detail::FileStatus* st) {
        const int answer = real(fd, st);
        if (answer == 0 && st->kind == zan::detail::FileStatus::Kind::regular) st->size = 10;
        return answer;
      };
    }
    const std::string message = load_error(path);
    zan::detail::reset_file_io();
    if (std::string_view(c.reason) == "loaded") {
      EXPECT_EQ(message, "loaded");
    } else {
      EXPECT_EQ(message, path + ": " + c.reason) << message;
    }
    EXPECT_LE(read, c.read);
  }
}

// Damage anywhere in the file shows in its checksum before anything of it is loaded: cut
// short past the mapped segments (where the ELF headers still look whole), a few bytes of code
// changed, a byte added, the checksum itself garbled or never made, or no checksum at all.
TEST(Binding, RefusesADamagedCopyOfTheLibrary) {
  const std::string whole = read_bytes(kBin + "/zanlib.exe");
  const ElfLayout layout = elf_layout(whole);
  ASSERT_GT(layout.code_middle, 0u);
  ASSERT_LT(layout.mapped_end + 2, whole.size()) << "nothing after the mapped segments";
  const zan::detail::SealReading seal = zan::detail::read_seal(kBin + "/zanlib.exe");
  ASSERT_TRUE(seal.intact()) << "the build seals zanlib.exe";
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"cut short past its mapped segments",
       [&](std::string b) { return b.substr(0, (layout.mapped_end + b.size()) / 2); },
       "damaged routine library (its bytes do not match its checksum)"},
      {"four bytes of code changed",
       [&](std::string b) {
         const std::size_t at = layout.code_middle;
         for (std::size_t i = at; i < at + 4; ++i) b[i] = static_cast<char>(~b[i]);
         return b;
       },
       "damaged routine library (its bytes do not match its checksum)"},
      {"one byte more at the end", [](std::string b) { return b + '\0'; },
       "damaged routine library (its bytes do not match its checksum)"},
      {"the last byte changed",
       [](std::string b) {
         b.back() = static_cast<char>(b.back() ^ 1);
         return b;
       },
       "damaged routine library (its bytes do not match its checksum)"},
      {"its checksum garbled",
       [&](std::string b) {
         b[seal.offset + 3] = static_cast<char>(b[seal.offset + 3] ^ 0x10);
         return b;
       },
       "damaged routine library (its bytes do not match its checksum)"},
      {"its checksum never made",
       [&](std::string b) {
         return b.replace(seal.offset, zan::detail::kSealBytes, zan::detail::kSealBytes, '\0');
       },
       "damaged routine library (its checksum was never made)"},
  };
  const std::string path = zan::test::make_temp_dir("binding") + "/damaged_zanlib.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path, c.damage(whole));
    const std::string message = load_error(path);
    EXPECT_EQ(message, path + ": " + c.reason);
  }
  const std::string unsealed = kFakes + "/fake_unsealed.so";
  EXPECT_EQ(load_error(unsealed),
            unsealed + ": not a ZAN routine library (it carries no checksum)");
}

// The ELF header of `bytes` changed by `change`.
std::string with_header(std::string bytes, const std::function<void(Elf64_Ehdr&)>& change) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  change(header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

// A file refused by its bytes is never loaded: the code it runs when loaded (a constructor that
// makes a mark) has not run. The first case, a sealed file whole, which the bytes cannot refuse,
// shows that the mark is made whenever the file is loaded.
TEST(Binding, NothingOfAFileRefusedByItsBytesIsLoaded) {
  const std::string dir = zan::test::make_temp_dir("binding");
  const std::string mark = dir + "/mark";
  const std::string path = dir + "/zanlib.exe";
  const std::string sealed = read_bytes(kFakes + "/constructor_mark_sealed.so");
  const zan::detail::SealReading seal =
      zan::detail::read_seal(kFakes + "/constructor_mark_sealed.so");
  ASSERT_TRUE(seal.intact());
  const ElfLayout layout = elf_layout(sealed);
  ASSERT_GT(layout.code_middle, 0u);
  // A machine this system is not.
#if defined(__sparc__)
  constexpr Elf64_Half other_machine = EM_X86_64;
#else
  constexpr Elf64_Half other_machine = EM_SPARCV9;
#endif
  constexpr const char* kForeign = "not a routine library for this system";
  struct Case {
    const char* what;
    std::string bytes;
    bool seal_again;  // the change made whole again with a new checksum
    const char* reason;
    bool loaded;
  };
  const Case cases[] = {
      {"sealed and whole", sealed, false, "not a ZAN routine library (no routine table)", true},
      {"without the seal note", read_bytes(kFakes + "/constructor_mark_unsealed.so"), false,
       "not a ZAN routine library (it carries no checksum)", false},
      {"four bytes of code changed",
       [&] {
         std::string b = sealed;
         for (std::size_t i = layout.code_middle; i < layout.code_middle + 4; ++i)
           b[i] = static_cast<char>(~b[i]);
         return b;
       }(),
       false, "damaged routine library (its bytes do not match its checksum)", false},
      {"its checksum never made",
       std::string(sealed).replace(seal.offset, zan::detail::kSealBytes, zan::detail::kSealBytes,
                                   '\0'),
       false, "damaged routine library (its checksum was never made)", false},
      {"cut short inside its mapped segments", sealed.substr(0, layout.mapped_end - 1), false,
       "damaged routine library (the file is cut short)", false},
      {"for another machine",
       with_header(sealed, [&](Elf64_Ehdr& h) { h.e_machine = other_machine; }), true, kForeign,
       false},
      {"32-bit", with_header(sealed, [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
       false, kForeign, false},
      {"of the other byte order",
       with_header(sealed,
                   [](Elf64_Ehdr& h) { h.e_ident[EI_DATA] ^= (ELFDATA2LSB ^ ELFDATA2MSB); }),
       false, kForeign, false},
      {"a program, not a shared object",
       with_header(sealed, [](Elf64_Ehdr& h) { h.e_type = ET_EXEC; }), true,
       "not a ZAN routine library (not a shared object)", false},
  };
  ASSERT_EQ(::setenv("ZAN_TEST_MARK", mark.c_str(), 1), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(mark.c_str());
    write_bytes(path, c.bytes);
    if (c.seal_again) zan::detail::write_seal(path);
    const std::string message = load_error(path);
    EXPECT_TRUE(message.starts_with(path + ": " + c.reason)) << message;
    EXPECT_EQ(::access(mark.c_str(), F_OK) == 0, c.loaded);
  }
  ::unsetenv("ZAN_TEST_MARK");
}

// What is loaded is the file whose bytes were checked, however its path is given: a bare file
// name is that file in the current directory (given the name, the loader would search its own
// directories, and take a library of that name it holds already).
TEST(Binding, LoadsTheFileItCheckedEvenByABareName) {
  EXPECT_EQ(load_error(kBin + "/zanlib.exe"), "loaded");
  const std::string dir = zan::test::make_temp_dir("binding");
  write_bytes(dir + "/zanlib.exe", read_bytes(kFakes + "/fake_other_build.so"));
  std::vector<char> here(4096);
  ASSERT_NE(::getcwd(here.data(), here.size()), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  std::string build;
  try {
    build = zan::load_zanlib("zanlib.exe", "another-build").table().build_id;
  } catch (const zan::RuntimeError& e) {
    build = e.what();
  }
  ASSERT_EQ(::chdir(here.data()), 0);
  EXPECT_EQ(build, "another-build");
}

// The file of the loaded object that holds `address`, as /proc/self/maps names it.
std::string mapped_file_holding(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) != 2 || at < from || at >= to) continue;
    const auto path = line.find('/');
    return path == std::string::npos ? "" : line.substr(path);
  }
  return "";
}

// Rewrites the file at `path` in place (as `cat other > path` does) with `bytes`.
void rewrite_in_place(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// What is loaded is a private copy of the bytes checked, in memory and sealed against any
// change: the file rewritten in place with other bytes after it was read (here once its last
// read is done) still binds the library checked, and nothing of the other bytes runs (their
// constructor makes a mark); the file rewritten once the library is bound leaves its routines
// as they were. Where the system makes no such copy (no memfd_create, or no sealing: the platform
// fault hook takes them away) the library is loaded from the file read, as the only way left.
TEST(Binding, LoadsASealedCopyOfTheBytesItChecked) {
  const std::string dir = zan::test::make_temp_dir("binding");
  const std::string mark = dir + "/mark";
  const std::string other = read_bytes(kFakes + "/constructor_mark_sealed.so");
  struct Case {
    const char* what;
    std::function<int(const char*, unsigned)> memfd_create;  // empty: the system's
    bool copied;
  };
  const Case cases[] = {
      {"a sealed copy", {}, true},
      {"no memfd_create",
       [](const char*, unsigned) {
         errno = ENOSYS;
         return -1;
       },
       false},
      {"no sealing",
       [](const char* name, unsigned flags) {
         return ::memfd_create(name, flags & ~static_cast<unsigned>(MFD_ALLOW_SEALING));
       },
       false},
  };
  ASSERT_EQ(::setenv("ZAN_TEST_MARK", mark.c_str(), 1), 0);
  // Each case a file of its own: a library bound stays loaded from its file, which must not
  // change under it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(mark.c_str());
    const std::string path = zan::test::make_temp_dir("binding") + "/zanlib.exe";
    write_bytes(path, read_bytes(kBin + "/zanlib.exe"));
    zan::detail::reset_file_io();
    zan::detail::FileIo& io = zan::detail::file_io();
    io.memfd_create = c.memfd_create;
    if (c.copied) {
      // Rewritten between the check and the load.
      io.pread = [&](int fd, void* into, std::size_t size, off_t offset) {
        const ssize_t n = ::pread(fd, into, size, offset);
        if (n == 0) rewrite_in_place(path, other);
        return n;
      };
    }
    std::string message;
    std::string mapped;
    try {
      const zan::Library lib = zan::load_zanlib(path, ZANLIB_BUILD_ID);
      message = lib.table().build_id;
      mapped = mapped_file_holding(&lib.table());
    } catch (const zan::RuntimeError& e) {
      message = e.what();
    }
    zan::detail::reset_file_io();
    EXPECT_EQ(message, ZANLIB_BUILD_ID);
    EXPECT_FALSE(::access(mark.c_str(), F_OK) == 0) << "the other bytes ran";
    if (c.copied) {
      EXPECT_TRUE(mapped.starts_with("/memfd:zanlib.exe")) << mapped;
    } else {
      EXPECT_EQ(mapped, path);
    }
  }
  ::unsetenv("ZAN_TEST_MARK");

  // Bound, then the file rewritten in place (cp over it): the routine runs as bound.
  const std::string path = dir + "/zanlib.exe";
  write_bytes(path, read_bytes(kFakes + "/fake_other_build.so"));
  EXPECT_EXIT(
      {
        const zan::Library lib = zan::load_zanlib(path, "another-build");
        std::string garbage(read_bytes(path).size(), '\xCC');
        rewrite_in_place(path, garbage);
        float credit = 10;
        lib.routine<void(float&)>("BACC")(credit);
        std::exit(credit == 11 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A packager's strip rewrites the file, so its checksum no longer holds; sealing the stripped
// file again makes it bind, and a seal made twice leaves the file as it was.
TEST(Binding, AStrippedLibraryBindsOnceSealedAgain) {
  const std::string path = zan::test::make_temp_dir("binding") + "/stripped_zanlib.exe";
  write_bytes(path, read_bytes(kBin + "/zanlib.exe"));
  const std::string strip = "strip --strip-unneeded --remove-section=.comment '" + path + "'";
  if (std::system(strip.c_str()) != 0) GTEST_SKIP() << "strip is not available here";
  ASSERT_NE(read_bytes(path), read_bytes(kBin + "/zanlib.exe")) << "strip changed nothing";
  EXPECT_EQ(load_error(path),
            path + ": damaged routine library (its bytes do not match its checksum)");
  zan::detail::write_seal(path);
  const std::string sealed = read_bytes(path);
  zan::detail::write_seal(path);
  EXPECT_EQ(read_bytes(path), sealed);
  EXPECT_EQ(load_error(path), "loaded");
}

TEST(Binding, OnlyAFileWithASealNoteCanBeSealed) {
  const std::string path = zan::test::make_temp_dir("binding") + "/no_note.so";
  write_bytes(path, read_bytes(std::string(ZAN_LIB_DIR) + "/libzanrt.so"));
  try {
    zan::detail::write_seal(path);
    ADD_FAILURE() << "sealed a file without a seal note";
  } catch (const zan::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": no seal note to write the checksum into");
  }
  EXPECT_EQ(read_bytes(path), read_bytes(std::string(ZAN_LIB_DIR) + "/libzanrt.so"));
}

// Each load gets the file it names, after others were loaded or refused (the loader must not
// take a new file for one it already holds).
TEST(Binding, EachLoadGetsTheFileItNames) {
  EXPECT_EQ(load_error(kBin + "/zanlib.exe"), "loaded");
  const std::string bad_magic = kFakes + "/fake_bad_magic.so";
  EXPECT_EQ(load_error(bad_magic),
            bad_magic + ": damaged routine library (its routine table is not one)");
  const zan::Library other = zan::load_zanlib(kFakes + "/fake_other_build.so", "another-build");
  EXPECT_STREQ(other.table().build_id, "another-build");
  EXPECT_EQ(load_error(kBin + "/zanlib.exe"), "loaded");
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
