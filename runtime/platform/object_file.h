// This system's shared object files (ELF): whether a file's bytes are one the loader can map
// whole, and where a note of a given name and type lies in them. The binding refuses a routine
// library by the first before the loader is given it; the seal of a routine library is a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zan::detail {

// Why these bytes cannot be a shared object of this system that the loader can map whole (in
// words fit after the file's name), or nothing when they can.
std::optional<std::string> refusal_of_shared_object(std::string_view bytes);

// Where the descriptor of the note named `name` (its NUL included), of `type` and of exactly
// `size` bytes lies in the file, walking the notes of every note segment; nothing when there is
// none, or when the bytes are no 64-bit ELF file.
std::optional<std::uint64_t> find_note(std::string_view bytes, std::string_view name,
                                       std::uint32_t type, std::size_t size);

}  // namespace zan::detail
