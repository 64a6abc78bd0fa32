// The C interface of zan/zan.h over the C++ one: every call checks its pointers first, runs the
// C++ service inside one guard that turns any exception into a status and zan_last_error's
// message, and copies text results into the caller's buffer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "internal.h"
#include "zan/console.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zan.h"
#include "zan/zanlib.h"

// Gives C callers opaque handles and status codes where the C++ runtime has objects and
// exceptions. A library is bound or loaded into a zan_library, a routine is looked up in it by
// name and signature, and the pointer got goes to the zan_call function of the same signature. A
// program's body runs through run_program_in, which turns the status the body answers back into an
// exception for run_program, and hands the caller both a status and an exit status. The shared
// state is a failure message per thread, a locked set of live library handles, and one Ctrl-C flag
// that is lowered before and after a run.
struct zan_library {
  zan::Library library;
};

// Holds what makes a console, not a console: zan_run_program_in passes `make` on to the run, so
// the factory itself is only read there.
struct zan_console_factory {
  zan::ConsoleFactory make;
};

namespace {

// The register sets are copied word by word into the C++ ones and back (in and out may be one
// set: out, written last, wins).

zan::Registers cpp_set(const zan_registers& r) {
  // Filled by position, so this order must stay that of the members of zan::Registers. All eight
  // are 16-bit words: two of them swapped would still compile and would hand a routine the wrong
  // registers.
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags};
}
zan_registers c_set(const zan::Registers& r) {
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags};
}
zan::RegistersX cpp_set(const zan_registers_x& r) {
  // The same rule of position as for the smaller set, with DS and ES last.
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags, r.ds, r.es};
}
zan_registers_x c_set(const zan::RegistersX& r) {
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags, r.ds, r.es};
}

// The message of the latest failure on this thread. A call that succeeds leaves it as it was, so
// it says something about a call only when that call returned a failure.
thread_local std::string last_error;

// Copies the message, since the text of a caught exception goes with the exception. The copy may
// need memory and so may throw, which must not leave a noexcept function: that would end the whole
// process.
zan_status fail(zan_status status, const char* message) noexcept {
  try {
    last_error = message;
  } catch (...) {
    last_error.clear();  // no room even for the message: the status still says it
  }
  return status;
}

zan_status invalid(const char* what) noexcept {
  return fail(ZAN_INVALID_ARGUMENT, what);
}

// An argument out of its range, refused with the message `say` makes (which may throw).
template <class F>
zan_status out_of_range(F&& say) noexcept {
  // The message is built inside the try because joining strings may run out of memory; the fixed
  // text then stands in for it, and the status is the same either way.
  try {
    return fail(ZAN_INVALID_ARGUMENT, std::forward<F>(say)().c_str());
  } catch (...) {
    return fail(ZAN_INVALID_ARGUMENT, "an argument out of its range");
  }
}

// The library handles made and not yet released. A handle released (or never made) is refused
// by the calls that take one, so that a second zan_release is a status, not a second delete;
// like free(3), a handle's address may be given again to a later bind.
class Handles {
 public:
  void add(const zan_library* library) {
    const std::lock_guard<std::mutex> hold(mutex_);
    live_.insert(library);
  }
  bool live(const zan_library* library) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Only the address is compared and nothing is read through it, so a pointer whose handle was
    // deleted long ago can be asked about.
    return live_.count(library) != 0;
  }
  // Whether it was live; it is not any more.
  bool remove(const zan_library* library) {
    // The test and the removal are one step under the lock: when two threads release the same
    // handle, one gets true and goes on to delete it, the other gets false.
    const std::lock_guard<std::mutex> hold(mutex_);
    return live_.erase(library) != 0;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<const zan_library*> live_;
};

Handles& handles() {
  static Handles* const all = new Handles;  // never destroyed: a release may come at exit
  return *all;
}

// A new handle for `library`, known as live before the caller sees it.
zan_library* new_handle(zan::Library library) {
  // The handle has an owner while it is entered in the set: if the insertion throws, the
  // unique_ptr frees it and no entry is left. It is let go only once it is known as live.
  auto handle = std::make_unique<zan_library>(zan_library{std::move(library)});
  handles().add(handle.get());
  return handle.release();
}

constexpr const char* kNotAHandle = "not a library handle, or one released already";

// A Ctrl-C has ended the body of the zan_run_program running now: the console ends each call
// that would use the terminal as END_PROGRAM does, which is then this call's status.
bool interrupted = false;

// The one translation of a failure into a status, as run_main makes it into an exit status.
zan_status fail_with(const std::exception_ptr& failure) noexcept {
  // The handlers for named types stand before the one for std::exception, which would otherwise
  // take any of them derived from it and make every failure a ZAN_RUNTIME_ERROR. ProgramEnd alone
  // cannot tell a Ctrl-C from an ordinary end of the program; the flag does.
  try {
    std::rethrow_exception(failure);
  } catch (const zan::ProgramEnd&) {
    if (interrupted) return fail(ZAN_INTERRUPTED, "interrupted");
    return fail(ZAN_PROGRAM_ENDED, "the program ended");
  } catch (const zan::CannotRun& e) {
    return fail(ZAN_CANNOT_RUN, e.what());
  } catch (const zan::InputClosed& e) {
    return fail(ZAN_INPUT_CLOSED, e.what());
  } catch (const std::exception& e) {
    return fail(ZAN_RUNTIME_ERROR, e.what());
  } catch (...) {
    return fail(ZAN_RUNTIME_ERROR, "stopped by an unexpected failure");
  }
}

// Whatever status `work` returns is passed on unchanged, so a refusal found inside the guard keeps
// its own code and message; only a throw goes through fail_with. Being noexcept, it is what keeps
// exceptions out of the C caller's frames.
template <class F>
zan_status guarded(F&& work) noexcept {
  try {
    return std::forward<F>(work)();
  } catch (...) {
    return fail_with(std::current_exception());
  }
}

// A text argument: null is the empty text, but only with a length of 0.
bool text_arg(const char* text, std::size_t length, std::string_view& out) {
  // A null pointer with a length above 0 is refused, and `out` is still set to the empty view.
  // With a pointer given, the length alone bounds the text, so no closing zero is needed and zero
  // bytes may be part of it.
  if (text == nullptr) {
    out = {};
    return length == 0;
  }
  out = std::string_view(text, length);
  return true;
}

bool buffer_arg(const char* buffer, std::size_t capacity, const std::size_t* length) {
  // The length is needed in every case, as it is how the full size is told. A null buffer goes
  // with a capacity of 0, which lets a caller ask for the size alone.
  return length != nullptr && (buffer != nullptr || capacity == 0);
}

zan_status put_text(std::string_view text, char* buffer, std::size_t capacity,
                    std::size_t* length) {
  *length = text.size();
  // The full size is reported even when the text is cut: "HELLO" into a capacity of 3 copies
  // "HEL", sets the length to 5 and returns ZAN_TRUNCATED. No closing zero is written, so a text
  // of exactly the capacity fits.
  const std::size_t n = std::min(capacity, text.size());
  // With nothing to copy the buffer may be null, and memcpy must not be given a null pointer even
  // for 0 bytes.
  if (n > 0) std::memcpy(buffer, text.data(), n);
  if (text.size() <= capacity) return ZAN_OK;
  return fail(ZAN_TRUNCATED, "the result is longer than the buffer");
}

// A text result of `make` into the caller's buffer, the buffer checked before anything runs.
template <class F>
zan_status text_result(char* buffer, std::size_t capacity, std::size_t* length, F&& make) {
  // `make` runs in full before its size is compared with the capacity. A caller who gets
  // ZAN_TRUNCATED and calls again runs the service again, which for a read means the next input
  // and not the rest of the last one.
  if (!buffer_arg(buffer, capacity, length)) return invalid("no buffer for the result");
  return guarded([&] { return put_text(make(), buffer, capacity, length); });
}

// An enum argument is any int (zan.h gives the enums the type int): one outside is refused.
bool valid_line_end(zan_line_end end) {
  return end == ZAN_STAY || end == ZAN_END_LINE;
}

zan::LineEnd line_end(zan_line_end end) {
  // Every value but ZAN_END_LINE becomes Stay, so valid_line_end has to be asked first.
  return end == ZAN_END_LINE ? zan::LineEnd::End : zan::LineEnd::Stay;
}

const char* signature_text(zan_signature signature) {
  using zan::Registers;
  using zan::RegistersX;
  using zan::RoutineSignature;
  // These are the very texts that the library's table lines carry, so the pairs here must agree
  // with the Sig that each zan_call function names. A new signature needs a case here as well as a
  // RoutineSignature.
  switch (signature) {
    case ZAN_SIG_NONE:
      return RoutineSignature<void()>::text;
    case ZAN_SIG_FLOAT:
      return RoutineSignature<void(float&)>::text;
    case ZAN_SIG_REGISTERS:
      return RoutineSignature<void(std::int16_t&, Registers&, Registers&)>::text;
    case ZAN_SIG_REGISTERS_X:
      return RoutineSignature<void(std::int16_t&, RegistersX&, RegistersX&)>::text;
    case ZAN_SIG_ADDRESS:
      return RoutineSignature<void(std::int32_t&, std::int16_t&, std::int16_t&)>::text;
    case ZAN_SIG_INT16:
      return RoutineSignature<void(std::int16_t&)>::text;
  }
  // Reached by an int that is none of the enumerators; zan_find_routine refuses it on the null.
  return nullptr;
}

// A routine handle is its line of the library's table, which stays mapped until the program
// ends; each call checks the line's signature before it calls through the entry.
const zan::Routine* line_of(const zan_routine* routine) {
  // Undoes the cast made in zan_find_routine. Only a pointer that came from there may be given, as
  // nothing here can tell it from another.
  return reinterpret_cast<const zan::Routine*>(routine);
}

template <class Sig, class Call>
zan_status call_routine(const zan_routine* routine, Call&& call) {
  if (routine == nullptr) return invalid("no routine");
  const zan::Routine& line = *line_of(routine);
  // The characters are compared, not the addresses: the library carries its own copy of each
  // signature text. This test is what makes the cast below right, for an entry read as another
  // function type must not be called.
  if (std::strcmp(line.signature, zan::RoutineSignature<Sig>::text) != 0) {
    return invalid("the routine has another signature than this call");
  }
  // `entry` in the table is the address of a function pointer, not the function itself, so it is
  // read through once to get the function to call.
  Sig* entry = *static_cast<Sig* const*>(line.entry);
  return guarded([&] {
    std::forward<Call>(call)(entry);
    return ZAN_OK;
  });
}

zan_status bind_with(const char* program, std::size_t program_length, const char* file,
                     std::size_t file_length, const char* build_id, std::size_t build_id_length,
                     unsigned flags, zan_library** library) {
  std::string_view program_text, file_text, build_text;
  if (!text_arg(program, program_length, program_text) || !text_arg(file, file_length, file_text) ||
      !text_arg(build_id, build_id_length, build_text) || library == nullptr) {
    return invalid("a text without its bytes, or nowhere to put the library");
  }
  // Unknown bits are refused rather than ignored, so a caller asking for something not offered
  // here learns of it.
  if ((flags & ~static_cast<unsigned>(ZAN_BIND_ASK)) != 0) return invalid("no such bind flag");
  const bool ask = (flags & ZAN_BIND_ASK) != 0;
  // The caller's pointer is assigned only after the binding and the new handle have both
  // succeeded; on a failure it keeps its old value.
  return guarded([&] {
    *library = new_handle(zan::detail::bind_library(program_text, file_text, build_text, ask));
    return ZAN_OK;
  });
}

// What zan_run_program's body answered, made back into the failure run_program says and ends
// the program with.
[[noreturn]] void throw_for(zan_status status) {
  // A copy is taken because the throw leads to handlers that may write last_error again. The text
  // is that of the last failing call on this thread, or "failed" when there has been none, as when
  // a body returns a failure status of its own making.
  const std::string message = last_error.empty() ? "failed" : last_error;
  switch (status) {
    case ZAN_PROGRAM_ENDED:
      throw zan::ProgramEnd(0);
    case ZAN_INTERRUPTED:
      throw zan::ProgramEnd(zan_exit_status(ZAN_INTERRUPTED));
    case ZAN_CANNOT_RUN:
      throw zan::CannotRun(message);
    case ZAN_INPUT_CLOSED:
      throw zan::InputClosed(message);
    default:
      throw zan::RuntimeError(message);
  }
}

}  // namespace

extern "C" {

const char* zan_last_error(void) noexcept {
  // The pointer is into the thread's own string: the next failing call on the same thread may
  // change or move the text, so a caller who wants to keep it copies it. Before any failure it is
  // the empty text.
  return last_error.c_str();
}

int zan_exit_status(zan_status status) noexcept {
  // Agrees with run_program_in, where a body that answers ZAN_OK or ZAN_TRUNCATED gives 0 and
  // ZAN_PROGRAM_ENDED is thrown as ProgramEnd(0). The default takes in ZAN_RUNTIME_ERROR,
  // ZAN_INVALID_ARGUMENT and any number that is no status at all.
  switch (status) {
    case ZAN_OK:
    case ZAN_TRUNCATED:
    case ZAN_PROGRAM_ENDED:
      return 0;
    case ZAN_CANNOT_RUN:
    case ZAN_INPUT_CLOSED:
      return 1;
    case ZAN_INTERRUPTED:
      return 130;  // 128 + SIGINT, as a shell reports a program that Ctrl-C ended
    default:
      return 2;
  }
}

zan_status zan_version(int* major, int* minor) noexcept {
  if (major == nullptr || minor == nullptr) return invalid("nowhere to put the version");
  *major = ZAN_VERSION_MAJOR;
  *minor = ZAN_VERSION_MINOR;
  return ZAN_OK;
}

zan_status zan_bind_zanlib(const char* program, size_t program_length, const char* build_id,
                           size_t build_id_length, zan_library** library) noexcept {
  // No flags are passed, so a library that is not found is a ZAN_CANNOT_RUN at once; only
  // zan_bind_with can have the user asked for its directory.
  return bind_with(program, program_length, zan::kZanlibFile.data(), zan::kZanlibFile.size(),
                   build_id, build_id_length, 0, library);
}

zan_status zan_bind(const char* program, size_t program_length, const char* file,
                    size_t file_length, const char* build_id, size_t build_id_length,
                    zan_library** library) noexcept {
  return bind_with(program, program_length, file, file_length, build_id, build_id_length, 0,
                   library);
}

zan_status zan_bind_with(const char* program, size_t program_length, const char* file,
                         size_t file_length, const char* build_id, size_t build_id_length,
                         unsigned flags, zan_library** library) noexcept {
  return bind_with(program, program_length, file, file_length, build_id, build_id_length, flags,
                   library);
}

zan_status zan_load(const char* path, size_t path_length, const char* build_id,
                    size_t build_id_length, zan_library** library) noexcept {
  std::string_view path_text, build_text;
  if (!text_arg(path, path_length, path_text) || !text_arg(build_id, build_id_length, build_text) ||
      library == nullptr) {
    return invalid("a text without its bytes, or nowhere to put the library");
  }
  // Loads the one path given, with no search. A damaged file is ZAN_RUNTIME_ERROR here, since
  // load_library's RuntimeError arrives as it is, while the same file met by a bind is
  // ZAN_CANNOT_RUN, because bind_library throws it again as CannotRun.
  return guarded([&] {
    *library = new_handle(zan::load_library(std::string(path_text), build_text));
    return ZAN_OK;
  });
}

zan_status zan_release(zan_library* library) noexcept {
  if (library == nullptr) return ZAN_OK;
  try {
    // Out of the set first, deleted after: the other order would leave a moment in which a freed
    // handle still counted as live. The try is there because taking a lock may throw.
    if (!handles().remove(library)) return invalid(kNotAHandle);
  } catch (...) {
    return fail_with(std::current_exception());
  }
  // Only the handle goes. The library stays mapped, so a routine found through this handle can
  // still be called.
  delete library;
  return ZAN_OK;
}

zan_status zan_find_routine(const zan_library* library, const char* name, size_t name_length,
                            zan_signature signature, const zan_routine** routine) noexcept {
  const char* wanted = signature_text(signature);
  if (wanted == nullptr) return invalid("no such signature");
  std::string_view name_text;
  if (library == nullptr || routine == nullptr || !text_arg(name, name_length, name_text)) {
    return invalid("no library, no name, or nowhere to put the routine");
  }
  return guarded([&] {
    // Asked before anything is read through `library`, as the pointer may be that of a handle
    // already deleted.
    if (!handles().live(library)) return invalid(kNotAHandle);
    // A name the table lacks, or has under another signature, throws CannotRun here, so the caller
    // gets ZAN_CANNOT_RUN and `routine` is not written.
    const void* entry = library->library.find(name_text, wanted);
    const zan::RoutineTable& table = library->library.table();
    for (std::uint32_t i = 0; i < table.count; ++i) {
      // `find` gives the place of the entry and not the table line, so the line is sought again by
      // that address. Should two names share one routine, the first line is taken; both have the
      // same function and signature, so the call is the same.
      if (table.routines[i].entry == entry) {
        *routine = reinterpret_cast<const zan_routine*>(&table.routines[i]);
        return ZAN_OK;
      }
    }
    return fail(ZAN_RUNTIME_ERROR, "the routine's table line is gone");
  });
}

zan_status zan_call_none(const zan_routine* routine) noexcept {
  return call_routine<void()>(routine, [](auto* entry) { entry(); });
}

zan_status zan_call_float(const zan_routine* routine, float* value) noexcept {
  if (value == nullptr) return invalid("no value");
  return call_routine<void(float&)>(routine, [&](auto* entry) { entry(*value); });
}

zan_status zan_call_registers(const zan_routine* routine, int16_t* interrupt_number,
                              zan_registers* in, zan_registers* out) noexcept {
  if (interrupt_number == nullptr || in == nullptr || out == nullptr) {
    return invalid("no interrupt number or register set");
  }
  using Sig = void(std::int16_t&, zan::Registers&, zan::Registers&);
  return call_routine<Sig>(routine, [&](auto* entry) {
    // The routine works on copies, written back after it returns: if it throws, both of the
    // caller's sets keep their old values. The interrupt number is passed directly, so a change to
    // it stays even then. With one set given as both in and out, the two copies start equal and
    // the result of `out` is what remains.
    auto in_set = cpp_set(*in);
    auto out_set = cpp_set(*out);
    entry(*interrupt_number, in_set, out_set);
    *in = c_set(in_set);
    *out = c_set(out_set);
  });
}

zan_status zan_call_registers_x(const zan_routine* routine, int16_t* interrupt_number,
                                zan_registers_x* in, zan_registers_x* out) noexcept {
  if (interrupt_number == nullptr || in == nullptr || out == nullptr) {
    return invalid("no interrupt number or register set");
  }
  using Sig = void(std::int16_t&, zan::RegistersX&, zan::RegistersX&);
  return call_routine<Sig>(routine, [&](auto* entry) {
    // Copies as in zan_call_registers, with the same effect when the routine throws or when both
    // pointers name one set.
    auto in_set = cpp_set(*in);
    auto out_set = cpp_set(*out);
    entry(*interrupt_number, in_set, out_set);
    *in = c_set(in_set);
    *out = c_set(out_set);
  });
}

zan_status zan_call_address(const zan_routine* routine, int32_t* address, int16_t* segment,
                            int16_t* offset) noexcept {
  if (address == nullptr || segment == nullptr || offset == nullptr) {
    return invalid("no address, segment or offset");
  }
  using Sig = void(std::int32_t&, std::int16_t&, std::int16_t&);
  // The three variables are the caller's own, written in place. With PTR86 an address of 12345h
  // gives segment 1234h and offset 5.
  return call_routine<Sig>(routine, [&](auto* entry) { entry(*address, *segment, *offset); });
}

zan_status zan_call_int16(const zan_routine* routine, int16_t* value) noexcept {
  if (value == nullptr) return invalid("no value");
  return call_routine<void(std::int16_t&)>(routine, [&](auto* entry) { entry(*value); });
}

namespace {

// The terminal console of zan_run_program (and of zan_terminal_console), in which a Ctrl-C ends
// the body and not the host.
std::unique_ptr<zan::Console> host_terminal_console() {
  // The callback only raises the flag. The ending itself comes when the body next uses the
  // terminal, or in run_program_in once the body has returned.
  return zan::detail::make_host_console([] { interrupted = true; });
}

zan_status run_program_in(const zan::ConsoleFactory& make_console, const char* program,
                          size_t program_length, zan_body body, void* data,
                          int* exit_status) noexcept {
  std::string_view name;
  if (!text_arg(program, program_length, name) || body == nullptr) {
    return invalid("no program name or no body");
  }
  return guarded([&] {
    // Tells a body that failed from one that was never reached, for instance because no console
    // could be made; the exit status alone would not show the difference.
    bool ran = false;
    zan_status answer = ZAN_OK;
    // Lowered first, so that a Ctrl-C from an earlier run cannot end this one.
    interrupted = false;
    std::exception_ptr failure;
    // A Ctrl-C ends the body, whatever the body then answers, and not the host.
    const int status = zan::detail::run_program(
        name, make_console,
        [&] {
          ran = true;
          // The answer is kept outside the lambda because run_program gives back only an exit
          // status. A Ctrl-C overrides even a ZAN_OK from a body that never looked at its calls'
          // statuses.
          answer = body(data);
          if (interrupted) answer = ZAN_INTERRUPTED;
          // A cut text is no failure of the program, so both answers end it with 0. For the others
          // throw_for does not return, which is why the lambda needs no return after it.
          if (answer == ZAN_OK || answer == ZAN_TRUNCATED) return 0;
          throw_for(answer);
        },
        failure);
    // Read once and lowered again before returning, so that a later zan_end_program outside a run
    // is told as ZAN_PROGRAM_ENDED and not as an interrupt.
    const bool ended_by_interrupt = interrupted;
    interrupted = false;
    // Also when the Ctrl-C came while the body was busy, told as the body ended.
    if (ended_by_interrupt) {
      // Replaces whatever run_program returned: after a Ctrl-C the caller sees 130 and
      // ZAN_INTERRUPTED together.
      if (exit_status != nullptr) *exit_status = zan_exit_status(ZAN_INTERRUPTED);
      return fail(ZAN_INTERRUPTED, "interrupted");
    }
    if (exit_status != nullptr) *exit_status = status;
    if (!ran) {
      // Called for the message alone. Its status is dropped, since whatever kept the body from
      // starting is told as ZAN_CANNOT_RUN.
      fail_with(failure);
      return ZAN_CANNOT_RUN;
    }
    return answer;
  });
}

}  // namespace

zan_status zan_run_program(const char* program, size_t program_length, zan_body body, void* data,
                           int* exit_status) noexcept {
  return run_program_in(host_terminal_console, program, program_length, body, data, exit_status);
}

zan_status zan_run_program_in(const zan_console_factory* console, const char* program,
                              size_t program_length, zan_body body, void* data,
                              int* exit_status) noexcept {
  if (console == nullptr) return invalid("no console");
  return run_program_in(console->make, program, program_length, body, data, exit_status);
}

const zan_console_factory* zan_terminal_console(void) noexcept {
  // One static object for all callers. It must not go to zan_console_release, which deletes what
  // it is given; the const in the return type keeps it from being passed there without a cast.
  static const zan_console_factory terminal{host_terminal_console};
  return &terminal;
}

zan_status zan_headless_console(const char* keys, size_t length,
                                zan_console_factory** console) noexcept {
  std::string_view typed;
  if (!text_arg(keys, length, typed)) return invalid("keys without their bytes");
  if (console == nullptr) return invalid("nowhere to put the console");
  // The keys are copied into a string of the factory's own, so the caller's bytes may go after
  // this call. The factory belongs to the caller, who ends it with zan_console_release.
  return guarded([&] {
    *console = new zan_console_factory{zan::headless_console(std::string(typed))};
    return ZAN_OK;
  });
}

zan_status zan_console_release(zan_console_factory* console) noexcept {
  // A null pointer is allowed and does nothing. No set of live factories is kept, unlike for
  // libraries, so a factory may be released only once and not while a run still uses it.
  delete console;
  return ZAN_OK;
}

zan_status zan_terminal_available(int* available) noexcept {
  if (available == nullptr) return invalid("nowhere to put the answer");
  return guarded([&] {
    *available = zan::terminal_available() ? 1 : 0;
    return ZAN_OK;
  });
}

zan_status zan_headless_new(const char* keys, size_t length) noexcept {
  std::string_view typed;
  if (!text_arg(keys, length, typed)) return invalid("keys without their bytes");
  return guarded([&] {
    // Puts a console in force straight away, where zan_headless_console only makes a factory for a
    // later run. The keys are typed in before use_console takes the ownership away.
    auto headless = std::make_unique<zan::HeadlessConsole>();
    headless->type(typed);
    zan::use_console(std::move(headless));
    return ZAN_OK;
  });
}

zan_status zan_screen_row(int row, char* buffer, size_t capacity, size_t* length) noexcept {
  if (row < 1 || row > zan::kRows) return invalid("no such row");
  return text_result(buffer, capacity, length, [&] { return zan::screen().row_codes(row); });
}

zan_status zan_cursor(int* row, int* col) noexcept {
  if (row == nullptr || col == nullptr) return invalid("nowhere to put the cursor");
  *row = zan::screen().cursor_row();
  *col = zan::screen().cursor_col();
  return ZAN_OK;
}

zan_status zan_move_cursor(int row, int col) noexcept {
  // Checked here so that a position off the screen is ZAN_INVALID_ARGUMENT with both numbers in
  // its message. The message spells the limits out, so it has to change together with kRows and
  // kCols.
  if (row < 1 || row > zan::kRows || col < 1 || col > zan::kCols) {
    return out_of_range([&] {
      return "row 1-25 and column 1-80, not row " + std::to_string(row) + ", column " +
             std::to_string(col);
    });
  }
  return guarded([&] {
    zan::MOVE_CURSOR(row, col);
    return ZAN_OK;
  });
}

zan_status zan_show_cursor(int visible) noexcept {
  return guarded([&] {
    zan::SHOW_CURSOR(visible != 0);
    return ZAN_OK;
  });
}

zan_status zan_clear_screen(void) noexcept {
  return guarded([] {
    zan::CLEAR_SCREEN();
    return ZAN_OK;
  });
}

zan_status zan_set_colour(int fore, int back) noexcept {
  if (fore < 0 || fore > 7 || back < 0 || back > 7) {
    return out_of_range(
        [&] { return "colours 0-7, not " + std::to_string(fore) + " on " + std::to_string(back); });
  }
  return guarded([&] {
    zan::SET_COLOUR(fore, back);
    return ZAN_OK;
  });
}

zan_status zan_set_viewport(int top, int bottom) noexcept {
  // Three tests are enough: a top of at least 1 that is not below the bottom keeps the bottom at 1
  // or more, and a bottom within kRows keeps the top there too. Equal rows pass, as a viewport of
  // one row.
  if (top < 1 || bottom > zan::kRows || top > bottom) {
    return out_of_range([&] {
      return "rows 1-25, the top not below the bottom, not " + std::to_string(top) + " to " +
             std::to_string(bottom);
    });
  }
  return guarded([&] {
    zan::SET_VIEWPORT(top, bottom);
    return ZAN_OK;
  });
}

zan_status zan_print_text(const char* text, size_t length, zan_line_end end) noexcept {
  std::string_view shown;
  if (!valid_line_end(end)) return invalid("no such line end");
  if (!text_arg(text, length, shown)) return invalid("a text without its bytes");
  return guarded([&] {
    zan::PRINT_TEXT(shown, line_end(end));
    return ZAN_OK;
  });
}

zan_status zan_print_number(float value, zan_line_end end) noexcept {
  if (!valid_line_end(end)) return invalid("no such line end");
  return guarded([&] {
    zan::PRINT_NUMBER(value, line_end(end));
    return ZAN_OK;
  });
}

zan_status zan_read_keys(int n, char* buffer, size_t capacity, size_t* length) noexcept {
  // Asking for 0 keys is allowed; only a negative count is refused.
  if (n < 0) return out_of_range([&] { return "no fewer than 0 keys, not " + std::to_string(n); });
  return text_result(buffer, capacity, length, [&] { return zan::READ_KEYS(n); });
}

zan_status zan_read_line(char* buffer, size_t capacity, size_t* length) noexcept {
  return text_result(buffer, capacity, length, [] { return zan::READ_LINE(); });
}

zan_status zan_define_key(int key, const char* text, size_t length) noexcept {
  std::string_view typed;
  if (!text_arg(text, length, typed)) return invalid("a text without its bytes");
  return guarded([&] {
    // The key number is not checked here: it goes to DEFINE_KEY as it is, and anything thrown
    // there becomes the status.
    zan::DEFINE_KEY(key, typed);
    return ZAN_OK;
  });
}

zan_status zan_list_keys(void) noexcept {
  return guarded([] {
    zan::LIST_KEYS();
    return ZAN_OK;
  });
}

zan_status zan_open_file(int number, const char* name, size_t name_length, zan_file_mode mode,
                         int record_length) noexcept {
  // Starts as Input, so the ZAN_INPUT case has nothing to set. A number that is no mode is refused
  // in the default case, before any file is touched.
  zan::FileMode how = zan::FileMode::Input;
  switch (mode) {
    case ZAN_INPUT:
      break;
    case ZAN_OUTPUT:
      how = zan::FileMode::Output;
      break;
    case ZAN_RECORD:
      how = zan::FileMode::Record;
      break;
    default:
      return invalid("no such file mode");
  }
  std::string_view file;
  if (!text_arg(name, name_length, file)) return invalid("a name without its bytes");
  return guarded([&] {
    // A record length of 0 stands for the default length; any other value, a negative one too,
    // goes to OPEN_FILE as given.
    zan::OPEN_FILE(number, file, how,
                   record_length == 0 ? zan::kDefaultRecordLength : record_length);
    return ZAN_OK;
  });
}

zan_status zan_read_item(int number, char* buffer, size_t capacity, size_t* length) noexcept {
  return text_result(buffer, capacity, length, [&] { return zan::READ_ITEM(number); });
}

zan_status zan_write_line(int number, const char* text, size_t length) noexcept {
  std::string_view line;
  if (!text_arg(text, length, line)) return invalid("a text without its bytes");
  return guarded([&] {
    zan::WRITE_LINE(number, line);
    return ZAN_OK;
  });
}

zan_status zan_read_record(int number, int record, char* buffer, size_t capacity,
                           size_t* length) noexcept {
  return text_result(buffer, capacity, length, [&] { return zan::READ_RECORD(number, record); });
}

zan_status zan_close_file(int number) noexcept {
  return guarded([&] {
    zan::CLOSE_FILE(number);
    return ZAN_OK;
  });
}

zan_status zan_end_program(void) noexcept {
  // The return type is written out because the lambda has no return statement and would otherwise
  // count as void, which guarded cannot pass on. A body hands the status got here back to its
  // caller, and throw_for makes ZAN_PROGRAM_ENDED an exit status of 0.
  return guarded([]() -> zan_status { zan::END_PROGRAM(); });
}

zan_status zan_random(float* value) noexcept {
  if (value == nullptr) return invalid("nowhere to put the number");
  return guarded([&] {
    *value = zan::RANDOM();
    return ZAN_OK;
  });
}

zan_status zan_nearest_integer(float value, int16_t* result) noexcept {
  if (result == nullptr) return invalid("nowhere to put the number");
  return guarded([&] {
    *result = zan::NEAREST_INTEGER(value);
    return ZAN_OK;
  });
}

zan_status zan_text_value(const char* text, size_t length, float* value) noexcept {
  std::string_view number;
  if (!text_arg(text, length, number) || value == nullptr) {
    return invalid("a text without its bytes, or nowhere to put the number");
  }
  return guarded([&] {
    *value = zan::TEXT_VALUE(number);
    return ZAN_OK;
  });
}

zan_status zan_number_text(int value, char* buffer, size_t capacity, size_t* length) noexcept {
  return text_result(buffer, capacity, length, [&] { return zan::NUMBER_TEXT(value); });
}

zan_status zan_number_layout(float value, char* buffer, size_t capacity, size_t* length) noexcept {
  return text_result(buffer, capacity, length, [&] { return zan::number_layout(value); });
}

zan_status zan_pause(float steps) noexcept {
  return guarded([&] {
    zan::PAUSE(steps);
    return ZAN_OK;
  });
}

zan_status zan_set_pause_step_us(long long step_us) noexcept {
  return guarded([&] {
    zan::set_pause_step_us(step_us);
    return ZAN_OK;
  });
}

zan_status zan_seed_random(uint64_t seed) noexcept {
  return guarded([&] {
    zan::seed_random(seed);
    return ZAN_OK;
  });
}

zan_status zan_present(void) noexcept {
  return guarded([] {
    zan::present();
    return ZAN_OK;
  });
}

}  // extern "C"
