// Reading, checking and making the seal of a routine library file (see library_seal.h).
#include "library_seal.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

// Header-only: the hash is compiled in, so no shared library is added to every program's start.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fd.h"
#include "file_io.h"
#include "object_file.h"
#include "zan/errors.h"

namespace zan::detail {
namespace {

constexpr char kSealNoteName[] = "ZAN";  // with its NUL, 4 bytes: the descriptor stays 8-aligned

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw RuntimeError(path + ": " + what + ": " + std::strerror(errno));
}

// XXH3-128 of `bytes` with the kSealBytes at `at` taken as zero.
SealValue checksum(std::string_view bytes, std::size_t at) {
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr) throw std::bad_alloc();
  static constexpr unsigned char kZero[kSealBytes] = {};
  XXH3_128bits_reset(state);
  XXH3_128bits_update(state, bytes.data(), at);
  XXH3_128bits_update(state, kZero, kSealBytes);
  XXH3_128bits_update(state, bytes.data() + at + kSealBytes, bytes.size() - at - kSealBytes);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state));
  XXH3_freeState(state);
  SealValue value;
  static_assert(sizeof canonical.digest == kSealBytes);
  std::memcpy(value.data(), canonical.digest, kSealBytes);
  return value;
}

}  // namespace

std::string read_file(int fd, const std::string& path) {
  std::string bytes;
  if (const int error = read_whole(fd, bytes, kLibraryFileLimit); error != 0) {
    if (error == EFBIG) throw RuntimeError(path + ": not a ZAN routine library (too large)");
    errno = error;
    fail(path, "cannot be read");
  }
  return bytes;
}

SealReading seal_of(std::string_view bytes) {
  SealReading reading;
  const auto offset = find_note(bytes, std::string_view(kSealNoteName, sizeof kSealNoteName),
                                kSealNoteType, kSealBytes);
  if (!offset) return reading;
  reading.has_note = true;
  reading.offset = *offset;
  std::memcpy(reading.stored.data(), bytes.data() + *offset, kSealBytes);
  reading.computed = checksum(bytes, static_cast<std::size_t>(*offset));
  return reading;
}

SealReading read_seal(const std::string& path) {
  const UniqueFd file = open_to_read(path);
  if (!file) fail(path, "cannot be read");
  return seal_of(read_file(file.get(), path));
}

void write_seal(const std::string& path) {
  const SealReading reading = read_seal(path);
  if (!reading.has_note) throw RuntimeError(path + ": no seal note to write the checksum into");
  if (reading.intact()) return;  // as it was: the file is left untouched
  const UniqueFd file = open_to_write(path);
  if (!file) fail(path, "cannot be written");
  const std::string_view seal(reinterpret_cast<const char*>(reading.computed.data()), kSealBytes);
  const ssize_t written = write_at(file.get(), reading.offset, seal);
  if (written < 0) fail(path, "cannot be written");
  if (written != static_cast<ssize_t>(kSealBytes)) {
    throw RuntimeError(path + ": cannot be written: the checksum went out short");
  }
  if (const int error = sync_file(file.get()); error != 0) {
    errno = error;
    fail(path, "cannot be written");
  }
}

}  // namespace zan::detail
