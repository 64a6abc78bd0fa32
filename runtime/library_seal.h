// The seal of a routine library file: a checksum of every byte of the file, kept in an ELF note
// of the file itself, so that a copy, a cut or a flipped byte anywhere shows before the file is
// loaded. Used by the binding, which checks it, and by zan_seal, which makes it.
//
// The note ("ZAN", type kSealNoteType) carries 16 bytes: XXH3-128 (canonical, big-endian) of the
// whole file as it would be with those 16 bytes zero. The note's place is found through the
// program headers (PT_NOTE), which every loadable file keeps, so a strip leaves it findable; a
// strip rewrites the file, so the seal is made again after it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zan::detail {

inline constexpr std::uint32_t kSealNoteType = 0x4C414553;  // "SEAL" in memory order
inline constexpr std::size_t kSealBytes = 16;
// A routine library's file is at most this many bytes (zanlib.exe is some 0.3 MB): a larger one
// is refused before it is read, and its reading never holds more, whatever its size is said to be.
inline constexpr std::size_t kLibraryFileLimit = 64 * 1024 * 1024;
using SealValue = std::array<unsigned char, kSealBytes>;

// What the file says about its seal.
struct SealReading {
  bool has_note = false;     // the file carries the seal note
  std::uint64_t offset = 0;  // where the note's 16 bytes lie in the file
  SealValue stored{};        // those bytes
  SealValue computed{};      // the checksum of the file, those bytes taken as zero
  bool sealed() const { return has_note && stored != SealValue{}; }
  bool intact() const { return sealed() && stored == computed; }
};

// Reads the whole file at `path`. Throws RuntimeError naming the path when it cannot be read.
// A file that is not ELF, or has no seal note, reads as has_note == false.
SealReading read_seal(const std::string& path);

// The whole of the open file `file` (the platform's FileHandle), from its first byte. Throws
// RuntimeError naming `path` when it cannot be read or is larger than kLibraryFileLimit ("not a ZAN
// routine library (too large)").
std::string read_file(std::intptr_t file, const std::string& path);

// The seal of a file whose bytes are these, as read_seal reads it.
SealReading seal_of(std::string_view bytes);

// Writes the checksum into the file's seal note. Throws RuntimeError naming the path when the
// file has no seal note or cannot be written.
void write_seal(const std::string& path);

}  // namespace zan::detail
