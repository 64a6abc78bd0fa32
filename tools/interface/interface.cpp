// A routine library's interface as text: what a program built for the library relies on, and
// nothing else. Its layout part: the table's layout version and layout, the size and member
// offsets of every structure passed between a program, the library and the run-time, and the
// values of every enumeration passed across; then each routine's name and signature, one line
// ("routine NAME SIGNATURE") each. The build links the library's own table and routines into
// this tool and hashes the layout part into the library's build identifier, which a bind checks
// for equality; a routine is checked by its own line, by name and signature, where a program
// looks it up. So comments and routine bodies never change the identifier, a routine added or
// changed does not either (a program that uses a changed one is refused naming it), and a
// layout that differs always does.
//
//   ROUTINE_interface OUT   writes the text to OUT
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "zan/console.h"
#include "zan/errors.h"
#include "zan/runtime.h"
#include "zan/screen.h"
#include "zan/zanlib.h"

extern "C" const zan::RoutineTable zan_routine_table;

namespace {

struct Member {
  const char* name;
  std::size_t offset;
};

std::string line(const std::string& text) {
  return text + "\n";
}

// "struct NAME size S align A: member@offset ..."; a class whose members are its own gives its
// size and alignment alone.
std::string layout(const char* name, std::size_t size, std::size_t align,
                   std::initializer_list<Member> members = {}) {
  std::string text = std::string("struct ") + name + " size " + std::to_string(size) + " align " +
                     std::to_string(align);
  if (members.size() > 0) text += ":";
  for (const Member& m : members)
    text += std::string(" ") + m.name + "@" + std::to_string(m.offset);
  return line(text);
}

// "enum NAME: Enumerator=value ..."
template <class E>
std::string enumeration(const char* name, std::initializer_list<std::pair<const char*, E>> values) {
  std::string text = std::string("enum ") + name + " size " + std::to_string(sizeof(E)) + ":";
  for (const auto& [enumerator, value] : values)
    text += std::string(" ") + enumerator + "=" + std::to_string(static_cast<long long>(value));
  return line(text);
}

std::string interface_text(const zan::RoutineTable& table) {
  using namespace zan;
  std::string text = line("zan routine library interface");
  text += line("table " + std::string(kTableSymbol) + " magic " + std::to_string(table.magic) +
               " layout " + std::to_string(table.abi));
  text += layout("RoutineTable", sizeof(RoutineTable), alignof(RoutineTable),
                 {{"magic", offsetof(RoutineTable, magic)},
                  {"abi", offsetof(RoutineTable, abi)},
                  {"build_id", offsetof(RoutineTable, build_id)},
                  {"count", offsetof(RoutineTable, count)},
                  {"routines", offsetof(RoutineTable, routines)}});
  text += layout("Routine", sizeof(Routine), alignof(Routine),
                 {{"name", offsetof(Routine, name)},
                  {"signature", offsetof(Routine, signature)},
                  {"entry", offsetof(Routine, entry)}});
  text += layout("Registers", sizeof(Registers), alignof(Registers),
                 {{"ax", offsetof(Registers, ax)},
                  {"bx", offsetof(Registers, bx)},
                  {"cx", offsetof(Registers, cx)},
                  {"dx", offsetof(Registers, dx)},
                  {"bp", offsetof(Registers, bp)},
                  {"si", offsetof(Registers, si)},
                  {"di", offsetof(Registers, di)},
                  {"flags", offsetof(Registers, flags)}});
  text += layout("RegistersX", sizeof(RegistersX), alignof(RegistersX),
                 {{"ax", offsetof(RegistersX, ax)},
                  {"bx", offsetof(RegistersX, bx)},
                  {"cx", offsetof(RegistersX, cx)},
                  {"dx", offsetof(RegistersX, dx)},
                  {"bp", offsetof(RegistersX, bp)},
                  {"si", offsetof(RegistersX, si)},
                  {"di", offsetof(RegistersX, di)},
                  {"flags", offsetof(RegistersX, flags)},
                  {"ds", offsetof(RegistersX, ds)},
                  {"es", offsetof(RegistersX, es)}});
  text += layout("Cell", sizeof(Cell), alignof(Cell),
                 {{"code", offsetof(Cell, code)},
                  {"fg", offsetof(Cell, fg)},
                  {"bg", offsetof(Cell, bg)},
                  {"known", offsetof(Cell, known)}});
  text += layout("WindowMove", sizeof(WindowMove), alignof(WindowMove),
                 {{"top", offsetof(WindowMove, top)},
                  {"left", offsetof(WindowMove, left)},
                  {"bottom", offsetof(WindowMove, bottom)},
                  {"right", offsetof(WindowMove, right)},
                  {"rows", offsetof(WindowMove, rows)},
                  {"blank", offsetof(WindowMove, blank)}});
  text += layout("Key", sizeof(Key), alignof(Key),
                 {{"kind", offsetof(Key, kind)}, {"code", offsetof(Key, code)}});
  // The screen's cells are read in place by its inline accessor, compiled into every caller.
  text += layout("Screen", sizeof(Screen), alignof(Screen));
  text += layout("Console", sizeof(Console), alignof(Console));
  text += layout("HeadlessConsole", sizeof(HeadlessConsole), alignof(HeadlessConsole));
  // Thrown across: a routine's failure reaches the program's guard.
  text += layout("RuntimeError", sizeof(RuntimeError), alignof(RuntimeError));
  text += layout("CannotRun", sizeof(CannotRun), alignof(CannotRun));
  text += layout("InputClosed", sizeof(InputClosed), alignof(InputClosed));
  text += layout("ProgramEnd", sizeof(ProgramEnd), alignof(ProgramEnd));
  text += line("screen " + std::to_string(kRows) + "x" + std::to_string(kCols));
  text += enumeration<KeyKind>("KeyKind", {{"Char", KeyKind::Char},
                                           {"Enter", KeyKind::Enter},
                                           {"Backspace", KeyKind::Backspace},
                                           {"Escape", KeyKind::Escape},
                                           {"Function", KeyKind::Function},
                                           {"Silent", KeyKind::Silent},
                                           {"Pasted", KeyKind::Pasted}});
  text += enumeration<LineEnd>("LineEnd", {{"Stay", LineEnd::Stay}, {"End", LineEnd::End}});
  text += enumeration<FileMode>(
      "FileMode",
      {{"Input", FileMode::Input}, {"Output", FileMode::Output}, {"Record", FileMode::Record}});
  // Routines are found by name, so their order in the table is not part of the interface.
  std::vector<std::string> routines;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    routines.push_back(
        line(std::string("routine ") + table.routines[i].name + " " + table.routines[i].signature));
  }
  std::sort(routines.begin(), routines.end());
  for (const auto& r : routines) text += r;

  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ROUTINE_interface OUT\n", stderr);
    return 2;
  }
  const std::string text = interface_text(zan_routine_table);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
