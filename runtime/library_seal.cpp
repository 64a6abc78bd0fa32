// Reading, checking and making the seal of a routine library file (see library_seal.h).
#include "library_seal.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

// Header-only: the hash is compiled in, so no shared library is added to every program's start.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fd.h"
#include "zan/errors.h"

namespace zan::detail {
namespace {

constexpr char kSealNoteName[] = "ZAN";  // with its NUL, 4 bytes: the descriptor stays 8-aligned
constexpr std::size_t kReadChunk = 1 << 16;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw RuntimeError(path + ": " + what + ": " + std::strerror(errno));
}

template <class T>
std::optional<T> read_at(std::string_view bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::uint64_t round_up(std::uint64_t n, std::uint64_t align) {
  return (n + align - 1) / align * align;
}

// Where the seal note's descriptor lies, walking the notes of every PT_NOTE segment.
std::optional<std::uint64_t> find_seal_note(std::string_view bytes) {
  const auto header = read_at<Elf64_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_phentsize != sizeof(Elf64_Phdr)) {
    return std::nullopt;
  }
  for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto segment = read_at<Elf64_Phdr>(bytes, header->e_phoff + i * sizeof(Elf64_Phdr));
    if (!segment) return std::nullopt;
    if (segment->p_type != PT_NOTE || segment->p_offset > bytes.size() ||
        segment->p_filesz > bytes.size() - segment->p_offset) {
      continue;
    }
    const std::uint64_t align = segment->p_align == 8 ? 8 : 4;
    const std::uint64_t end = segment->p_offset + segment->p_filesz;
    std::uint64_t at = segment->p_offset;
    while (at + sizeof(Elf64_Nhdr) <= end) {
      const auto note = read_at<Elf64_Nhdr>(bytes, at);
      if (!note) break;
      const std::uint64_t name_at = at + sizeof(Elf64_Nhdr);
      const std::uint64_t desc_at = round_up(name_at + note->n_namesz, align);
      const std::uint64_t next = round_up(desc_at + note->n_descsz, align);
      if (desc_at + note->n_descsz > end) break;
      if (note->n_type == kSealNoteType && note->n_namesz == sizeof kSealNoteName &&
          note->n_descsz == kSealBytes &&
          std::memcmp(bytes.data() + name_at, kSealNoteName, sizeof kSealNoteName) == 0) {
        return desc_at;
      }
      at = next;
    }
  }
  return std::nullopt;
}

SealValue checksum(std::string_view bytes) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  SealValue value;
  static_assert(sizeof canonical.digest == kSealBytes);
  std::memcpy(value.data(), canonical.digest, kSealBytes);
  return value;
}

}  // namespace

std::string read_file(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(path, "cannot be read");
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot be read");
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

SealReading seal_of(std::string bytes) {
  SealReading reading;
  const auto offset = find_seal_note(bytes);
  if (!offset) return reading;
  reading.has_note = true;
  reading.offset = *offset;
  std::memcpy(reading.stored.data(), bytes.data() + *offset, kSealBytes);
  std::memset(bytes.data() + *offset, 0, kSealBytes);
  reading.computed = checksum(bytes);
  return reading;
}

SealReading read_seal(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) fail(path, "cannot be read");
  return seal_of(read_file(file.get(), path));
}

void write_seal(const std::string& path) {
  const SealReading reading = read_seal(path);
  if (!reading.has_note) throw RuntimeError(path + ": no seal note to write the checksum into");
  if (reading.intact()) return;  // as it was: the file is left untouched
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!file) fail(path, "cannot be written");
  const auto at = static_cast<off_t>(reading.offset);
  const ssize_t written = ::pwrite(file.get(), reading.computed.data(), kSealBytes, at);
  if (written < 0) fail(path, "cannot be written");
  if (written != static_cast<ssize_t>(kSealBytes)) {
    throw RuntimeError(path + ": cannot be written: the checksum went out short");
  }
  if (::fsync(file.get()) != 0) fail(path, "cannot be written");
}

}  // namespace zan::detail
