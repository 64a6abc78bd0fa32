// zanlib.exe for game programmers: the routine table it exports, the register sets of the
// interrupt-call toolkit, and the binding that finds, loads and checks the library.
//
//   return zan::run_main("mygame", [] {  // the guard: a failure is said and sets the status
//     zan::Library lib = zan::bind_zanlib("mygame", ZANLIB_BUILD_ID);
//     auto* bacc = lib.routine<void(float&)>("BACC");
//     float credit = 1000;
//     return zan::run_program("mygame", [&] { bacc(credit); return 0; });
//   });
//
// Routines:
//   BACC    void(float& credit)     the card game against the Banker; stakes come out of credit
//   KEYS    void()                  the function-key editor; KEYS.ZAN is rewritten after a change
//   MIN     void()                  the title screen; then the keys of KEYS.ZAN are in force
//   INT86   void(std::int16_t& interrupt, Registers& in, Registers& out)
//   INT86X  void(std::int16_t& interrupt, RegistersX& in, RegistersX& out)
// (The toolkit's PTR86 and ABSOLUTE are described where they are declared, below.)
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zan/api.h"
#include "zan/errors.h"

namespace zan {

// The interrupt of the PC video service, 10h, which INT86 answers (its window moves and blanks).
inline constexpr std::int16_t kVideoInterrupt = 0x10;

// Eight 16-bit words in the order the toolkit reads and writes them.
struct Registers {
  std::int16_t ax = 0;
  std::int16_t bx = 0;
  std::int16_t cx = 0;
  std::int16_t dx = 0;
  std::int16_t bp = 0;
  std::int16_t si = 0;
  std::int16_t di = 0;
  std::int16_t flags = 0;
};

// The extended set: the eight words, then the segment registers DS and ES.
struct RegistersX {
  std::int16_t ax = 0;
  std::int16_t bx = 0;
  std::int16_t cx = 0;
  std::int16_t dx = 0;
  std::int16_t bp = 0;
  std::int16_t si = 0;
  std::int16_t di = 0;
  std::int16_t flags = 0;
  std::int16_t ds = 0;
  std::int16_t es = 0;
};

// The interrupt-call toolkit on a system without PC software interrupts or segments:
//   INT86 and INT86X: an interrupt number outside 0-255 issues nothing, changes no register and
//     becomes -1. Interrupt 10h functions 06h and 07h (AH) move the text window CH,CL to DH,DL
//     (rows and columns from 0, clipped to the screen; corners the wrong way round: nothing) up
//     or down by AL rows, or blank it when AL is 0 or at least its height; the freed cells are
//     blanks in attribute BH (low nibble foreground, high nibble background, each taken to 0-7).
//     The cursor stays; the change is shown before the call returns, paced by the run-time's
//     pause step. Every other request does nothing. Either way the output set receives the input
//     set (INT86X: with DS and ES).
//   PTR86   void(std::int32_t& address, std::int16_t& segment, std::int16_t& offset)
//     splits a real-mode address 0-FFFFFh into its normalised pair (segment = address / 16,
//     offset = address % 16). Any other address has no pair: both become -1, an offset that no
//     split gives.
//   ABSOLUTE  void(std::int16_t& offset)
//     would run machine code at that offset; here it runs nothing and throws RuntimeError
//     "ABSOLUTE: machine code cannot be called on this system".

// One exported routine: its name, its C++ signature as text (checked by Library::routine) and
// where its entry point is kept: the address of a function pointer of that very signature, so
// that nothing is cast between function types on either side.
struct Routine {
  const char* name;
  const char* signature;
  const void* entry;
};

inline constexpr std::uint32_t kTableMagic = 0x4C4E415A;  // "ZANL" in memory order
inline constexpr std::uint32_t kTableAbi = 2;
inline constexpr const char* kTableSymbol = "zan_routine_table";

struct RoutineTable {
  std::uint32_t magic;
  std::uint32_t abi;
  const char* build_id;
  std::uint32_t count;
  const Routine* routines;
};

// The signature text of each routine type the table may hold. A routine of any other type does
// not compile into a table: give its type a text here first.
template <class Sig>
struct RoutineSignature;
template <>
struct RoutineSignature<void()> {
  static constexpr const char* text = "void()";
};
template <>
struct RoutineSignature<void(float&)> {
  static constexpr const char* text = "void(float&)";
};
template <>
struct RoutineSignature<void(std::int16_t&, Registers&, Registers&)> {
  static constexpr const char* text = "void(int16&,Registers&,Registers&)";
};
template <>
struct RoutineSignature<void(std::int16_t&, RegistersX&, RegistersX&)> {
  static constexpr const char* text = "void(int16&,RegistersX&,RegistersX&)";
};
template <>
struct RoutineSignature<void(std::int32_t&, std::int16_t&, std::int16_t&)> {
  static constexpr const char* text = "void(int32&,int16&,int16&)";
};
template <>
struct RoutineSignature<void(std::int16_t&)> {
  static constexpr const char* text = "void(int16&)";
};

// The entry point of routine F, kept in the library for its table line to point at.
template <auto F>
inline constexpr auto kRoutineEntry = F;

// The table line of routine F under `name`, its signature taken from F itself. Constant, so a
// table of them is filled when the library is mapped, before any of its code runs:
//   constinit const zan::Routine kRoutines[] = {zan::entry<&BACC>("BACC"), ...};
template <auto F>
constexpr Routine entry(const char* name) {
  using Signature = std::remove_pointer_t<decltype(F)>;
  return {name, RoutineSignature<Signature>::text, &kRoutineEntry<F>};
}

// A loaded, checked routine library. It stays loaded until the program ends.
class ZAN_API Library {
 public:
  Library(std::string path, const RoutineTable* table) : path_(std::move(path)), table_(table) {}

  const std::string& path() const { return path_; }
  const RoutineTable& table() const { return *table_; }
  bool has(std::string_view name) const { return signature(name).has_value(); }

  // The signature text of the routine of that name (a RoutineSignature text), or nothing when
  // the table has none.
  std::optional<std::string_view> signature(std::string_view name) const;

  // Where the routine of that name keeps its entry point. Throws CannotRun naming it when the
  // table has none or has it with another signature: the program cannot run with this library.
  const void* find(std::string_view name, std::string_view signature) const;

  template <class Sig>
  Sig* routine(std::string_view name) const {
    return *static_cast<Sig* const*>(find(name, RoutineSignature<Sig>::text));
  }

 private:
  std::string path_;
  const RoutineTable* table_ = nullptr;
};

// Loads the routine library file at `path` and checks it: first its bytes, before anything of it
// is loaded (an ELF shared object of this system, whole, every byte matching its checksum),
// then the very file read is loaded and its table checked. Throws RuntimeError naming the path
// and the reason: not ELF or not for this system, no checksum, damaged, not loadable, no routine
// table, wrong magic or ABI, another build.
ZAN_API Library load_library(const std::string& path, std::string_view expected_build_id);

// Finds the routine library `file`: with an installed libzanrt (one with a zan/1/ directory,
// named by its soname's number, beside it) only there; otherwise (a build tree) beside the
// program, then in the current directory, then along PATH. When it is not there, asks on the
// terminal for the directory that holds it until it is found. Then loads and checks it. Throws
// CannotRun with the reason ("PATH: REASON") on any failure and at the end of input at the
// question; run_main says it and ends with status 1.
ZAN_API Library bind_library(std::string_view program, std::string_view file,
                             std::string_view expected_build_id);

// What a bind does when the library file is in none of the places it looks: ask on the
// terminal, as above, or refuse at once, asking nothing and reading nothing: CannotRun "no FILE
// in DIRS" (the directories it looked in), for a program run where nobody can answer (a play
// host's forced command).
enum class WhenMissing { Ask, Refuse };
ZAN_API Library bind_library(std::string_view program, std::string_view file,
                             std::string_view expected_build_id, WhenMissing missing);

// zanlib.exe, the game's routine library (its build identifier is ZANLIB_BUILD_ID, from
// "zan/zanlib_build.h").
inline constexpr std::string_view kZanlibFile = "zanlib.exe";

inline Library load_zanlib(const std::string& path, std::string_view expected_build_id) {
  return load_library(path, expected_build_id);
}

inline Library bind_zanlib(std::string_view program, std::string_view expected_build_id,
                           WhenMissing missing = WhenMissing::Ask) {
  return bind_library(program, kZanlibFile, expected_build_id, missing);
}

// A routine a program calls, with the signature it calls it with: uses<void(float&)>("BACC").
struct RoutineUse {
  std::string_view name;
  std::string_view signature;
};
template <class Sig>
constexpr RoutineUse uses(std::string_view name) {
  return {name, RoutineSignature<Sig>::text};
}

// Binds as above, then checks each routine the program lists, by name and signature: a library
// without one of them, or with it under another signature, is refused here, before the program
// starts, with CannotRun naming the routine ("PATH: no routine NAME", "PATH: routine NAME is
// SIGNATURE, not SIGNATURE"). The build identifier covers the layout only, so a library with
// routines added binds the programs built before them.
inline Library bind_library(std::string_view program, std::string_view file,
                            std::string_view expected_build_id,
                            std::initializer_list<RoutineUse> routines,
                            WhenMissing missing = WhenMissing::Ask) {
  Library library = bind_library(program, file, expected_build_id, missing);
  for (const RoutineUse& routine : routines) library.find(routine.name, routine.signature);
  return library;
}

inline Library bind_zanlib(std::string_view program, std::string_view expected_build_id,
                           std::initializer_list<RoutineUse> routines,
                           WhenMissing missing = WhenMissing::Ask) {
  return bind_library(program, kZanlibFile, expected_build_id, routines, missing);
}

}  // namespace zan
