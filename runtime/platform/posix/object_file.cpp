// The ELF headers read without trusting them: every offset and size is checked against the
// bytes before anything is read through it.
#include "object_file.h"

#include <elf.h>

#include <cstring>

namespace zan::detail {
namespace {

// This system's kind of ELF file: a routine library for another machine, word size or byte order
// is refused by its header, before the loader is given it.
#if __SIZEOF_POINTER__ == 8
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Nhdr = Elf64_Nhdr;
// The class and the header types above are chosen together, as the layout read must be the one the
// class byte names.
constexpr unsigned char kClass = ELFCLASS64;
constexpr const char* kWordSize = "64-bit";
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Nhdr = Elf32_Nhdr;
constexpr unsigned char kClass = ELFCLASS32;
constexpr const char* kWordSize = "32-bit";
#endif
#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
#elif defined(__i386__)
constexpr Elf32_Half kMachine = EM_386;
constexpr const char* kMachineName = "x86";
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
constexpr const char* kMachineName = "AArch64";
#elif defined(__arm__)
constexpr Elf32_Half kMachine = EM_ARM;
constexpr const char* kMachineName = "ARM";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr Elf64_Half kMachine = EM_RISCV;
constexpr const char* kMachineName = "RISC-V";
#elif defined(__powerpc64__)
constexpr Elf64_Half kMachine = EM_PPC64;
constexpr const char* kMachineName = "POWER";
#elif defined(__s390x__)
constexpr Elf64_Half kMachine = EM_S390;
constexpr const char* kMachineName = "s390x";
#else
#error "the ELF machine of this system is not known to the binding"
#endif
// Headers are copied as they lie, without swapping bytes, so refusal_of_shared_object accepts only
// a file in this machine's own order.
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Copies the value out rather than pointing into `bytes`, which need not be aligned for T.
template <class T>
std::optional<T> read_at(std::string_view bytes, std::uint64_t at) {
  // `at` is tested first so that the subtraction can't wrap below zero. In 100 bytes, a 64-byte
  // header at 60 has only 40 left and is refused.
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// 13 rounded to 4 gives 16, and 16 stays 16. `align` must not be 0; find_note passes 4 or 8.
std::uint64_t round_up(std::uint64_t n, std::uint64_t align) {
  return (n + align - 1) / align * align;
}

}  // namespace

// A file cut short inside a segment the loader maps does not fail to load: the loader faults
// (SIGBUS) when it touches the missing pages, so it is refused here.
std::optional<std::string> refusal_of_shared_object(std::string_view bytes) {
  // The length is tested before memcmp, which would otherwise read past the end of a tiny file.
  // This comes ahead of the full header, so a short text file is called not ELF rather than
  // damaged.
  if (bytes.size() < SELFMAG || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return "not a ZAN routine library (not an ELF file)";
  const auto header = read_at<Ehdr>(bytes, 0);
  if (!header) return "damaged routine library (the file is cut short)";
  // These header bytes are judged before the type and the program headers, so that a file for
  // another machine gets this message and not one about damage.
  if (header->e_ident[EI_CLASS] != kClass || header->e_ident[EI_DATA] != kByteOrder ||
      header->e_machine != kMachine || header->e_ident[EI_VERSION] != EV_CURRENT) {
    return std::string("not a routine library for this system (this one loads ") + kWordSize + " " +
           (kByteOrder == ELFDATA2LSB ? "little" : "big") + "-endian " + kMachineName + " code)";
  }
  if (header->e_type != ET_DYN) return "not a ZAN routine library (not a shared object)";
  // The loop below steps by the size of Phdr, so entries of any other size would be read at the
  // wrong places.
  if (header->e_phentsize != sizeof(Phdr))
    return "damaged routine library (its program headers are not whole)";
  for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto segment = read_at<Phdr>(bytes, header->e_phoff + i * sizeof(Phdr));
    if (!segment) return "damaged routine library (the file is cut short)";
    // Compares with the bytes left instead of adding offset and size, a sum that could overflow.
    // In a file of 1000 bytes, a segment at 800 of 300 bytes is refused, as only 200 are left. The
    // size in memory isn't compared, since it may rightly exceed what the file holds.
    if (segment->p_type == PT_LOAD &&
        (segment->p_offset > bytes.size() || segment->p_filesz > bytes.size() - segment->p_offset))
      return "damaged routine library (the file is cut short)";
  }
  return std::nullopt;
}

// Returns where the note's description starts, counted from the start of `bytes`, for the first
// note that matches in name, type and description size. `name` has to include the closing NUL if
// the note's name size counts it.
std::optional<std::uint64_t> find_note(std::string_view bytes, std::string_view name,
                                       std::uint32_t type, std::size_t size) {
  const auto header = read_at<Ehdr>(bytes, 0);
  // Makes its own tests of the header and doesn't rely on refusal_of_shared_object having been
  // called, though it looks at neither machine nor file type.
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != kClass || header->e_phentsize != sizeof(Phdr)) {
    return std::nullopt;
  }
  for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto segment = read_at<Phdr>(bytes, header->e_phoff + i * sizeof(Phdr));
    if (!segment) return std::nullopt;
    // A note segment that reaches past the end is passed over and the search goes on, whereas a
    // program header that can't be read ends it.
    if (segment->p_type != PT_NOTE || segment->p_offset > bytes.size() ||
        segment->p_filesz > bytes.size() - segment->p_offset) {
      continue;
    }
    // Notes are padded to 4 bytes unless the segment says 8; any other value counts as 4, which
    // also keeps 0 away from round_up's division.
    const std::uint64_t align = segment->p_align == 8 ? 8 : 4;
    // Can't overflow: the test above put the whole segment inside `bytes`.
    const std::uint64_t end = segment->p_offset + segment->p_filesz;
    std::uint64_t at = segment->p_offset;
    while (at + sizeof(Nhdr) <= end) {
      const auto note = read_at<Nhdr>(bytes, at);
      if (!note) break;
      const std::uint64_t name_at = at + sizeof(Nhdr);
      // With `at` 512, a 12-byte note header, a name of 4, a description of 20 and an alignment of
      // 4: the name is at 524, the description at 528 and the next note at 548. With an alignment
      // of 8 the next is at 552. The 32-bit sizes are added in 64 bits, so a huge one can't wrap
      // round.
      const std::uint64_t desc_at = round_up(name_at + note->n_namesz, align);
      const std::uint64_t next = round_up(desc_at + note->n_descsz, align);
      // The description comes after the name, so this one test bounds both, and the memcmp below
      // stays inside the segment. The sizes after a broken note can't be relied on, so the rest of
      // this segment is given up.
      if (desc_at + note->n_descsz > end) break;
      if (note->n_type == type && note->n_namesz == name.size() && note->n_descsz == size &&
          std::memcmp(bytes.data() + name_at, name.data(), name.size()) == 0) {
        return desc_at;
      }
      // Lies at least one note header further on even when both sizes are 0, so the loop ends.
      at = next;
    }
  }
  return std::nullopt;
}

}  // namespace zan::detail
