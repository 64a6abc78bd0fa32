// The test hooks of test_hooks.h, linked into the tests' build of libzanrt only: they reach the
// run-time's hidden seams from inside the library.
#include "test_hooks.h"

#include <memory>
#include <utility>

#include "file_io.h"
#include "internal.h"
#include "zan/runtime.h"

namespace zan {
namespace {

constexpr std::uint64_t kTestSeed = 0x5A414E;

}  // namespace

void set_random_bits(std::function<std::uint32_t()> bits) {
  detail::set_random_source(std::move(bits));
}

HeadlessConsole& reset_for_test() {
  screen().reset();
  detail::reset_keyboard();
  detail::reset_narration();
  detail::drop_all_files();
  detail::drop_lines_at_end();
  detail::restore_file_io();
  set_pause_step_us(0);
  set_motion(true);
  seed_random(kTestSeed);
  detail::set_random_source({});
  auto fresh = std::make_unique<HeadlessConsole>();
  HeadlessConsole& headless = *fresh;
  use_console(std::move(fresh));
  return headless;
}

namespace detail {

FileIo& file_io() {
  return active_file_io();
}

void reset_file_io() {
  restore_file_io();
}

void forget_all_files() {
  drop_all_files();
}

}  // namespace detail

}  // namespace zan
