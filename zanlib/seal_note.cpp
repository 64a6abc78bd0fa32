// The seal note of a routine library: linked into every one, empty until zan_seal writes the
// file's checksum into it after the file's last rewrite (link, install, strip).
#include <cstdint>

#include "library_seal.h"

namespace {

struct SealNote {
  std::uint32_t name_bytes;
  std::uint32_t checksum_bytes;
  std::uint32_t type;
  char name[4];
  unsigned char checksum[zan::detail::kSealBytes];
};

// A .note section: the linker puts it in a PT_NOTE segment, where the binding looks.
__attribute__((section(".note.zan.seal"), used, aligned(4)))
const SealNote kSealNote = {4, zan::detail::kSealBytes, zan::detail::kSealNoteType, "ZAN", {}};

}  // namespace
