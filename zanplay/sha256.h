// SHA-256 (FIPS 180-4), for the daily table's seed and its proof: the digest of a text as 32
// bytes, or as 64 lower-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zanplay {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace zanplay
