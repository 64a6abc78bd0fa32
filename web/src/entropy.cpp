// std::random_device of emscripten's libc++ asks for getrandom, which its C library lacks; the
// browser's entropy (crypto.getRandomValues) is reached through getentropy.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace {
constexpr std::size_t kLargestEntropyRequest = 256;  // getentropy's limit
}  // namespace

extern "C" ssize_t getrandom(void* buffer, std::size_t size, unsigned /*flags*/) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t part = std::min(size - done, kLargestEntropyRequest);
    if (getentropy(bytes + done, part) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += part;
  }
  return static_cast<ssize_t>(done);
}
