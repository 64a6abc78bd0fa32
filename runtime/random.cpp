// RANDOM: one generator per program, seeded from the system's entropy at first use. Each number
// is 24 random bits scaled by 2^-24, so it is exact in a float and never reaches 1.0.
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include "internal.h"
#include "zan/runtime.h"

namespace zan {
namespace {

constexpr std::uint32_t kBitsMask = 0xFFFFFF;
constexpr float kScale = 1.0f / 16777216.0f;  // 2^-24

struct RandomState {
  std::mt19937 generator;
  bool seeded = false;
  std::function<std::uint32_t()> bits;  // set by tests in place of the generator
};

RandomState& random_state() {
  static RandomState the_state;
  return the_state;
}

void seed_with(RandomState& state, std::uint64_t seed) {
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
  state.generator.seed(sequence);
  state.seeded = true;
}

std::uint64_t entropy() {
  try {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
  } catch (const std::exception&) {
    // No entropy source: the clock still differs from run to run.
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
}

}  // namespace

float RANDOM() {
  RandomState& state = random_state();
  std::uint32_t bits = 0;
  if (state.bits) {
    bits = state.bits() & kBitsMask;
  } else {
    if (!state.seeded) seed_with(state, entropy());
    bits = state.generator() >> 8;  // the generator's top 24 bits
  }
  return static_cast<float>(bits) * kScale;
}

void seed_random(std::uint64_t seed) {
  seed_with(random_state(), seed);
}

void detail::set_random_source(std::function<std::uint32_t()> bits) {
  random_state().bits = std::move(bits);
}

}  // namespace zan
