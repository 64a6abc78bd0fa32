// tmux as the end-to-end tests drive it: a server of the test's own on a socket in the test's
// directory, one 80x25 window, keys sent and the window read through tmux itself. tmux is one of
// the tools the tests need (./zan test installs it); without it these tests fail.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" char** environ;

namespace zan::test {

struct Ran {
  int status = -1;  // the exit status, -1 when it did not run or end by itself
  std::string out;
};

// `args` run as a command line (argv[0] looked up on PATH), its standard output kept.
inline Ran run(const std::vector<std::string>& args) {
  Ran ran;
  int fds[2];
  if (::pipe(fds) != 0) return ran;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, fds[0]);
  ::posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) ran.out.append(buffer, n);
  }
  ::close(fds[0]);
  if (spawned != 0) return ran;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

// A tmux server of the test's own, on a socket in `dir`, with one 80x25 window running
// `command` (by default bash without any start-up file, its prompt "$ "). A window whose
// command has ended stays, so that what it showed last can still be read. The server ends with
// the test.
class Tmux {
 public:
  explicit Tmux(const std::string& dir, const std::string& command = {})
      : dir_(dir), socket_(dir + "/socket") {
    std::ofstream(dir + "/tmux.conf") << "set -g default-terminal tmux-256color\n"
                                      << "set -g remain-on-exit on\n";
    const std::string shell = "env -i HOME=" + dir + " PATH=/usr/bin:/bin TERM=tmux-256color " +
                              "LANG=C.UTF-8 PS1='$ ' /bin/bash --norc --noprofile -i";
    started_ = tmux({"-f", dir + "/tmux.conf", "new-session", "-d", "-x", "80", "-y", "25", "-c",
                     dir, command.empty() ? shell : command})
                   .status == 0;
  }
  ~Tmux() { tmux({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool started() const { return started_; }
  Ran tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return run(args);
  }
  // Text typed at the keyboard, without Enter.
  void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
  // Text typed at the keyboard, then Enter.
  void type_line(const std::string& text) const {
    type(text);
    tmux({"send-keys", "Enter"});
  }
  // What the window shows, a line for each row, trailing blanks cut.
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::istringstream text(tmux({"capture-pane", "-p"}).out);
    for (std::string line; std::getline(text, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  // A value of the window's pane, by its format name ("pane_pid", "pane_dead_status").
  std::string pane(const std::string& name) const {
    std::string value = tmux({"display-message", "-p", "#{" + name + "}"}).out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string command() const { return pane("pane_current_command"); }
  bool wait_for(const std::function<bool()>& condition,
                std::chrono::seconds deadline = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ::poll(nullptr, 0, 20);
    }
    return true;
  }
  bool shows(const std::string& text) const {
    for (const std::string& row : rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // What the window shows and what has scrolled off its top, a line for each row.
  std::string history() const { return tmux({"capture-pane", "-p", "-S", "-1000"}).out; }
  std::string screen() const {
    std::string text;
    for (const std::string& row : rows()) text += row + "\n";
    return text;
  }

 private:
  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace zan::test
