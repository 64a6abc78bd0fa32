// The dynamic loader, as the binding uses it: a shared object loaded from the very file that was
// read and checked (its open handle, not its path again), and where the running program and
// the library that holds a given address lie, which tell the binding where to look for a routine
// library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "file_handle.h"

namespace zan::detail {

// The directory of the running program's file; empty when it cannot be told.
std::string program_directory();
// The current directory; "." when it cannot be told.
std::string current_directory();
// The directory, all links resolved, of the loaded file (program or shared object) that holds
// `address`; nothing when it cannot be told.
std::optional<std::string> directory_of_object_holding(const void* address);
// What `path` names, links followed.
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

// A private copy of `bytes` that nothing can change: a file in memory only (named `name` where
// the system shows it, as in /proc/PID/maps), sealed against writing, growing and shrinking, for
// the loader to load the very bytes that were checked, whatever becomes of the file they were
// read from. An empty owner where the system makes no such file or cannot seal it (no
// memfd_create, or a kernel without seals).
UniqueHandle sealed_copy(std::string_view bytes, const std::string& name);

// A shared object loaded from the file open at a handle, unloaded again when this goes unless
// kept.
class LoadedObject {
 public:
  // Loads the file open at `file`. The loader knows an object by the name it was opened by, and
  // hands out one it holds under that name again without opening anything, so the handle
  // stays open for as long as the loader may hold what was loaded through it, and no other file
  // comes to have its name meanwhile.
  explicit LoadedObject(UniqueHandle file);
  ~LoadedObject();
  LoadedObject(const LoadedObject&) = delete;
  LoadedObject& operator=(const LoadedObject&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why it is not loaded, in words fit after "cannot be loaded: ".
  const std::string& refusal() const { return refusal_; }
  // The address of the object's symbol `name`; nullptr when it has none.
  void* symbol(const char* name) const;
  // Keeps the object loaded, and its handle open, until the program ends.
  void keep();

 private:
  UniqueHandle file_;
  std::string name_;  // the name the loader knows it by
  void* handle_ = nullptr;
  bool kept_ = false;
  std::string refusal_;
};

}  // namespace zan::detail
