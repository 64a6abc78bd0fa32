// Where a library file's parts lie, for the tests that damage one: the middle of its machine code
// (the executable segment) and the end of the last segment the loader maps; past that lie only
// the section headers.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace zan::test {

struct ElfLayout {
  std::size_t code_middle = 0;
  std::size_t mapped_end = 0;
};

inline ElfLayout elf_layout(const std::string& elf) {
  ElfLayout layout;
  Elf64_Ehdr header;
  std::memcpy(&header, elf.data(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, elf.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    if ((segment.p_flags & PF_X) != 0) layout.code_middle = segment.p_offset + segment.p_filesz / 2;
    layout.mapped_end =
        std::max<std::size_t>(layout.mapped_end, segment.p_offset + segment.p_filesz);
  }
  return layout;
}

}  // namespace zan::test
