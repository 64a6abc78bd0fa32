// Reading, checking and making the seal of a routine library file (see library_seal.h).
#include "library_seal.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

// Header-only: the hash is compiled in, so no shared library is added to every program's start.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "file_handle.h"
#include "file_io.h"
#include "object_file.h"
#include "zan/errors.h"

namespace zan::detail {
namespace {

constexpr char kSealNoteName[] = "ZAN";  // with its NUL, 4 bytes: the descriptor stays 8-aligned

[[noreturn]] void fail(const std::string& path, const std::string& what, std::error_code error) {
  throw RuntimeError(path + ": " + what + ": " + std::strerror(error.value()));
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

std::string read_file(FileHandle file, const std::string& path) {
  std::string bytes;
  if (const std::error_code error = read_whole(file, bytes, kLibraryFileLimit)) {
    if (error == std::errc::file_too_large) {
      throw RuntimeError(path + ": not a ZAN routine library (too large)");
    }
    fail(path, "cannot be read", error);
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
  std::error_code error;
  const UniqueHandle file = open_to_read(path, error);
  if (!file) fail(path, "cannot be read", error);
  return seal_of(read_file(file.get(), path));
}

void write_seal(const std::string& path) {
  const SealReading reading = read_seal(path);
  if (!reading.has_note) throw RuntimeError(path + ": no seal note to write the checksum into");
  if (reading.intact()) return;  // as it was: the file is left untouched
  std::error_code error;
  const UniqueHandle file = open_to_write(path, error);
  if (!file) fail(path, "cannot be written", error);
  const std::string_view seal(reinterpret_cast<const char*>(reading.computed.data()), kSealBytes);
  std::size_t written = 0;
  if (const std::error_code failed = write_at(file.get(), reading.offset, seal, written)) {
    fail(path, "cannot be written", failed);
  }
  if (written != kSealBytes) {
    throw RuntimeError(path + ": cannot be written: the checksum went out short");
  }
  if (const std::error_code failed = sync_file(file.get())) {
    fail(path, "cannot be written", failed);
  }
}

}  // namespace zan::detail
