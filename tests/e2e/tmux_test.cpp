// zanplay in tmux, as players run it there: a window of tmux's own, a shell in it, keys and
// pastes sent through tmux itself. tmux is one of the tools the tests need (./zan test installs
// it); without it these tests fail.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/banker.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

const std::string kBin = ZAN_BIN_DIR;

struct Ran {
  int status = -1;  // the exit status, -1 when it did not run or end by itself
  std::string out;
};

// `args` run as tmux's command line, its standard output kept.
Ran run(const std::vector<std::string>& args) {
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

// A tmux server of the test's own, on a socket in `dir`, with one 80x25 window whose shell is
// bash without any start-up file, its prompt "$ ". The server ends with the test.
class Tmux {
 public:
  explicit Tmux(const std::string& dir) : dir_(dir), socket_(dir + "/socket") {
    std::ofstream(dir + "/tmux.conf") << "set -g default-terminal tmux-256color\n";
    const std::string shell = "env -i HOME=" + dir + " PATH=/usr/bin:/bin TERM=tmux-256color " +
                              "LANG=C.UTF-8 PS1='$ ' /bin/bash --norc --noprofile -i";
    started_ = tmux({"-f", dir + "/tmux.conf", "new-session", "-d", "-x", "80", "-y", "25", "-c",
                     dir, shell})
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
  // Text typed at the keyboard, then Enter.
  void type_line(const std::string& text) const {
    tmux({"send-keys", "-l", text});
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
  std::string command() const {
    std::string name = tmux({"display-message", "-p", "#{pane_current_command}"}).out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  bool wait_for(const std::function<bool()>& condition) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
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

// A paste that holds a Ctrl-C at the stake: the Ctrl-C ends the game by SIGINT in the middle of
// the paste, and the rest of the paste, up to its end (\e[201~), is read and dropped, so none of
// it reaches the shell: the command typed next runs as typed, with no `~` before it.
TEST(Tmux, APasteHoldingACtrlCLeavesNothingOfItForTheShell) {
  ASSERT_EQ(run({"tmux", "-V"}).status, 0) << "tmux is not installed: ./zan test installs it";
  const std::string dir = zan::test::make_temp_dir("tmux-paste");
  const Tmux tmux(dir);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("$"); })) << tmux.screen();
  tmux.type_line(kBin + "/zanplay --seed 1 --pace 0 BACC");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows(zan::test::kStakePrompt); })) << tmux.screen();

  std::ofstream(dir + "/paste") << "12\0033";
  ASSERT_EQ(tmux.tmux({"load-buffer", dir + "/paste"}).status, 0);
  ASSERT_EQ(tmux.tmux({"paste-buffer", "-p"}).status, 0);  // bracketed, as the game asked
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.command() == "bash"; })) << tmux.screen();

  tmux.type_line("echo TA");
  ASSERT_TRUE(tmux.wait_for([&] {
    const std::vector<std::string> rows = tmux.rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i] == "TA" && rows[i - 1].ends_with("echo TA")) return true;
    }
    return false;
  })) << tmux.screen();
  for (const std::string& row : tmux.rows()) {
    EXPECT_EQ(row.find('~'), std::string::npos) << row;
    if (row.ends_with("echo TA")) {
      EXPECT_EQ(row, "$ echo TA");
    }
  }
}

}  // namespace
