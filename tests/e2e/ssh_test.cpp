// zanplay on a play host as docs/ssh.md sets one up, reached with a real OpenSSH: an sshd of the
// test's own on a free port of 127.0.0.1 (a scratch host key, a scratch sshd_config that follows
// the recipe, run as the current user with -D -e -f), a scratch client key in a scratch
// authorized_keys, and `ssh -tt` in a tmux window of the test's own. Nothing here uses a system
// sshd or any other service. openssh-server, openssh-client and tmux are tools the tests need
// (./zan test installs them); without them these tests fail.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/zanplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zan::test::make_temp_dir;
using zan::test::read_bytes;
using zan::test::run;
using zan::test::Tmux;
using zan::test::write_bytes;

const std::string kBin = ZAN_BIN_DIR;
const std::string kSshd = "/usr/sbin/sshd";
const std::string kKeyFile = "100\r\nLOOK\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
const std::string kEditedKeyFile = "NEW ONE\r\nLOOK\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
const std::string kPassport = "246810";

// ---- processes that are not the test's children, read from /proc ----

// The fields of /proc/PID/stat after the command's name: state first, then the parent.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Gone, or a zombie that nothing has reaped yet (an orphan waits for the system to): it runs no
// more either way.
bool ended(pid_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

pid_t parent_of(pid_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  return fields.size() > 1 ? std::atoi(fields[1].c_str()) : -1;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

// The process's environment, one NAME=VALUE each.
std::vector<std::string> environment_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> entries;
  for (std::string entry; std::getline(in, entry, '\0');) entries.push_back(entry);
  return entries;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::poll(nullptr, 0, 20);
  }
  return true;
}

// A port of 127.0.0.1 free a moment ago.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// A TCP relay of the test's own between the ssh client and sshd: it takes one connection on a
// port of its own and carries its bytes both ways, until cut() closes both ends at once, as a
// link that drops (each end sees the other close; nothing more is carried).
class Relay {
 public:
  explicit Relay(int to_port) : to_port_(to_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { carry(); });
  }
  ~Relay() {
    cut();
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    for (int fd : stop_) ::close(fd);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int port() const { return port_; }
  bool carried() const { return carried_; }
  void cut() {
    if (cut_.exchange(true) || stop_[1] < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void carry() {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(waiting, 2, 30'000) <= 0 || waiting[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = connect_to(to_port_);
    if (client >= 0 && server >= 0) {
      for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents != 0) break;
        bool open = true;
        for (int side = 0; side < 2 && open; ++side) {
          if (fds[side].revents == 0) continue;
          char buffer[16384];
          const ssize_t n = ::read(fds[side].fd, buffer, sizeof buffer);
          open = n > 0 &&
                 ::send(fds[1 - side].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
          if (open) carried_ = true;
        }
        if (!open) break;
      }
    }
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }

  int to_port_;
  int listener_ = -1;
  int port_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<bool> cut_ = false;
  std::atomic<bool> carried_ = false;
  std::thread thread_;
};

// The play host: an sshd of the test's own with the recipe's settings (docs/ssh.md), but for
// what a scratch host needs: its own port, host key, authorized_keys and pid file, StrictModes
// off (the scratch files live under the test's temporary directory) and a login for the
// current user, root here and in CI (PermitRootLogin prohibit-password, where the recipe's
// players are never root). Its forced command is a script that goes to the player's directory,
// notes the shell's pid (which exec makes zanplay's) and starts the program as the recipe does,
// `--no-ask --save-on-hangup`, with a seed and no pauses for the test; the sanitizers' settings
// of the test, which sshd would drop, go with it.
class PlayHost {
 public:
  PlayHost() : dir_(make_temp_dir("ssh-host")) {
    player_ = dir_ + "/player";
    fs::create_directory(player_);
    ready_ = set_up();
  }
  ~PlayHost() {
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      int status = 0;
      ::waitpid(sshd_, &status, 0);
    }
  }
  PlayHost(const PlayHost&) = delete;
  PlayHost& operator=(const PlayHost&) = delete;

  // Empty when the host runs; otherwise what went wrong.
  const std::string& trouble() const { return trouble_; }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  const std::string& player() const { return player_; }
  std::string sshd_log() const { return read_bytes(dir_ + "/sshd.log"); }

  // The program the forced command starts from now on, with the recipe's options; the
  // environment `extra` ("ZAN_PACE_US=3000") set for it.
  void play(const std::string& program, const std::string& extra = {}) {
    std::string env = extra;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        env += std::string(" ") + name + "='" + value + "'";
    }
    std::ofstream(dir_ + "/session.sh") << "#!/bin/sh\n"
                                        << "cd '" << player_ << "' || exit 1\n"
                                        << "echo $$ > '" << dir_ << "/session.pid'\n"
                                        << "exec env " << env << " '" << program
                                        << "' --no-ask --save-on-hangup --seed 1 --pace 0\n";
    fs::permissions(dir_ + "/session.sh", fs::perms::owner_all);
    fs::remove(dir_ + "/session.pid");
  }

  // The ssh client's command line for tmux: to `port` (sshd's, or a relay's), TERM, LANG and
  // `env` ("TERMINFO=...") in its environment, `options` among its own.
  std::string ssh_command(int port, const std::string& env = {},
                          const std::string& options = {}) const {
    return "env TERM=tmux-256color LANG=C.UTF-8 " + env + " ssh -tt -F /dev/null -p " +
           std::to_string(port) + " -i '" + dir_ + "/client_key' -o IdentitiesOnly=yes" +
           " -o BatchMode=yes -o UserKnownHostsFile='" + dir_ + "/known_hosts'" +
           " -o HostKeyAlias=zan-play-host" + " -o StrictHostKeyChecking=yes -o SendEnv=LANG " +
           options + " " + user_ + "@127.0.0.1";
  }

  // zanplay's pid, once the forced command has started it; -1 when it has not in time.
  pid_t zanplay() const {
    pid_t pid = -1;
    wait_until(
        [&] {
          std::ifstream in(dir_ + "/session.pid");
          return static_cast<bool>(in >> pid);
        },
        10s);
    return pid;
  }

 private:
  bool fail(const std::string& why) {
    trouble_ = why;
    return false;
  }

  bool set_up() {
    if (::access(kSshd.c_str(), X_OK) != 0)
      return fail(kSshd + " is missing: ./zan test installs openssh-server");
    if (::access("/usr/bin/ssh", X_OK) != 0)
      return fail("/usr/bin/ssh is missing: ./zan test installs openssh-client");
    // sshd's privilege separation needs its empty directory, which Debian's service makes at
    // its start; no service runs here, so the test makes it as that would.
    if (!fs::is_directory("/run/sshd")) {
      std::error_code error;
      fs::create_directories("/run/sshd", error);
      fs::permissions("/run/sshd",
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
                      error);
      if (!fs::is_directory("/run/sshd")) return fail("cannot make /run/sshd for sshd");
    }
    for (const char* key : {"host_key", "client_key"}) {
      if (run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ + "/" + key}).status != 0)
        return fail(std::string("ssh-keygen made no ") + key);
    }
    fs::copy_file(dir_ + "/client_key.pub", dir_ + "/authorized_keys");
    const passwd* me = ::getpwuid(::getuid());
    if (me == nullptr) return fail("no user name for this uid");
    user_ = me->pw_name;
    play(kBin + "/zanplay");
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = free_port();
      if (start_sshd()) return true;
    }
    return fail("sshd did not start:\n" + sshd_log());
  }

  bool start_sshd() {
    const std::string host_key = read_bytes(dir_ + "/host_key.pub");
    std::ofstream(dir_ + "/known_hosts")
        << "zan-play-host " << host_key.substr(0, host_key.rfind(' ')) << "\n";
    // The recipe's settings first (docs/ssh.md), then the scratch host's own.
    std::ofstream(dir_ + "/sshd_config") << "ForceCommand " << dir_ << "/session.sh\n"
                                         << "PermitUserEnvironment no\n"
                                         << "AcceptEnv LANG LC_* TERM\n"
                                         << "AllowTcpForwarding no\n"
                                         << "AllowStreamLocalForwarding no\n"
                                         << "AllowAgentForwarding no\n"
                                         << "X11Forwarding no\n"
                                         << "PermitTunnel no\n"
                                         << "GatewayPorts no\n"
                                         << "PermitTTY yes\n"
                                         << "PasswordAuthentication no\n"
                                         << "KbdInteractiveAuthentication no\n"
                                         << "PubkeyAuthentication yes\n"
                                         << "ListenAddress 127.0.0.1\n"
                                         << "Port " << port_ << "\n"
                                         << "HostKey " << dir_ << "/host_key\n"
                                         << "AuthorizedKeysFile " << dir_ << "/authorized_keys\n"
                                         << "PidFile none\n"
                                         << "StrictModes no\n"
                                         << "UsePAM no\n"
                                         << "PermitRootLogin prohibit-password\n";
    const int log =
        ::open((dir_ + "/sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    const std::string config = dir_ + "/sshd_config";
    std::vector<std::string> args = {kSshd, "-D", "-e", "-f", config};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&sshd_, kSshd.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(log);
    if (spawned != 0) {
      sshd_ = -1;
      return false;
    }
    // Listening once a connection is taken; an sshd that could not have the port has ended.
    const bool listening = wait_until(
        [&] {
          int status = 0;
          if (::waitpid(sshd_, &status, WNOHANG) == sshd_) return true;
          const int fd = connect_to(port_);
          if (fd < 0) return false;
          ::close(fd);
          return true;
        },
        10s);
    int status = 0;
    if (listening && ::waitpid(sshd_, &status, WNOHANG) == 0) return true;
    sshd_ = -1;
    return false;
  }

  std::string dir_;
  std::string player_;
  std::string user_;
  int port_ = -1;
  pid_t sshd_ = -1;
  bool ready_ = false;
  std::string trouble_;
};

// A player's session: ssh in a tmux window of its own, to `port`, run by a shell that says
// "ssh ended with STATUS" when it has.
class Session {
 public:
  Session(const PlayHost& host, int port, const std::string& env = {},
          const std::string& options = {})
      : dir_(make_temp_dir("ssh-client")), tmux_(dir_, command(host, port, env, options)) {}
  const Tmux& tmux() const { return tmux_; }
  // The ssh client's pid, -1 when it is not (or no more) running.
  pid_t client() const {
    const std::vector<pid_t> children = children_of(std::atoi(tmux_.pane("pane_pid").c_str()));
    return children.empty() ? -1 : children.front();
  }
  // ssh's exit status once it has ended, nothing before.
  std::optional<int> ended_with() const {
    const std::string said = tmux_.history();
    const std::size_t at = said.rfind(kEnded);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(said.c_str() + at + kEnded.size());
  }
  std::optional<int> wait_for_end() const {
    tmux_.wait_for([&] { return ended_with().has_value(); });
    return ended_with();
  }

 private:
  static constexpr std::string_view kEnded = "ssh ended with ";
  std::string command(const PlayHost& host, int port, const std::string& env,
                      const std::string& options) {
    std::ofstream(dir_ + "/ssh.sh") << host.ssh_command(port, env, options) << "\n"
                                    << "echo \"" << kEnded << "$?\"\n";
    return "sh " + dir_ + "/ssh.sh";
  }

  std::string dir_;
  Tmux tmux_;
};

// Past the title (any key) to the menu.
void to_the_menu(const Tmux& tmux) {
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("(C) 1991 Ostrel Loom. Share freely"); }))
      << tmux.screen();
  tmux.type("x");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("Your choice?"); })) << tmux.screen();
}

// The recipe's session, a whole game: the title, the menu, a stake of 100 won with two cards
// (seed 1), no more play, Q: the credit said, and ssh ends with zanplay's status, 0. The
// forced command has started zanplay in the player's directory with only LANG and TERM of the
// client's environment.
TEST(PlayOverSsh, AWholeGamePlayedThroughTheRecipesSshd) {
  PlayHost host;
  ASSERT_TRUE(host.ready()) << host.trouble();
  ASSERT_TRUE(write_bytes(host.player() + "/KEYS.ZAN", kKeyFile));
  Session session(host, host.port());
  const Tmux& tmux = session.tmux();
  ASSERT_TRUE(tmux.started());
  to_the_menu(tmux);
  const pid_t zanplay = host.zanplay();
  ASSERT_GT(zanplay, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(zanplay) + "/cwd"), host.player());
  const std::vector<std::string> env = environment_of(zanplay);
  EXPECT_NE(std::find(env.begin(), env.end(), "TERM=tmux-256color"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "LANG=C.UTF-8"), env.end());

  tmux.type("b");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows(zan::test::kStakePrompt); })) << tmux.screen();
  tmux.type_line("100");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("'Another card, Yes or No?'"); }))
      << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("'Do you want to play again, yes?'"); }))
      << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("Your choice?"); })) << tmux.screen();
  tmux.type("q");
  EXPECT_EQ(session.wait_for_end(), 0) << tmux.history() << host.sshd_log();
  EXPECT_TRUE(tmux.shows("Credit: 1100")) << tmux.screen();
  EXPECT_TRUE(wait_until([&] { return ended(zanplay); }));
  EXPECT_EQ(read_bytes(host.player() + "/KEYS.ZAN"), kKeyFile);
}

// The link dropped three ways, each at three places: in the middle of a key edit (F1 done, F2
// half typed), of a game (at "Another card") and of adieu's slide (its pauses made long with
// ZAN_PACE_US, so that the drop comes while the screen parts). Each time every process of the
// session ends (zanplay, adieu, sshd's session process; the test waits for each, its own
// deadline a guard); KEYS.ZAN is whole: after the key edit the new F1 and the old F2, as the
// recipe's --save-on-hangup writes it, otherwise the old file; MARK.ZAN as it was; no
// temporary is left.
TEST(PlayOverSsh, ALinkDroppedAnyWayEndsTheSessionAndKeepsTheFilesWhole) {
  enum class Drop { ClientKilled, LinkCut, SessionKilled };
  enum class Where { KeyEdit, Game, Slide };
  struct Case {
    const char* what;
    Drop drop;
    Where where;
  };
  const Case cases[] = {
      {"the client killed in a key edit", Drop::ClientKilled, Where::KeyEdit},
      {"the client killed in a game", Drop::ClientKilled, Where::Game},
      {"the client killed in adieu's slide", Drop::ClientKilled, Where::Slide},
      {"the link cut in a key edit", Drop::LinkCut, Where::KeyEdit},
      {"the link cut in a game", Drop::LinkCut, Where::Game},
      {"the link cut in adieu's slide", Drop::LinkCut, Where::Slide},
      {"sshd's session process killed in a key edit", Drop::SessionKilled, Where::KeyEdit},
      {"sshd's session process killed in a game", Drop::SessionKilled, Where::Game},
      {"sshd's session process killed in adieu's slide", Drop::SessionKilled, Where::Slide},
  };
  PlayHost host;
  ASSERT_TRUE(host.ready()) << host.trouble();
  // adieu's pause step: its slide lasts some seconds, zanplay's own pace stays 0.
  host.play(kBin + "/zanplay", "ZAN_PACE_US=3000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(host.player())) fs::remove_all(entry.path());
    ASSERT_TRUE(write_bytes(host.player() + "/KEYS.ZAN", kKeyFile));
    ASSERT_TRUE(write_bytes(host.player() + "/MARK.ZAN", kPassport));
    fs::remove(host.dir() + "/session.pid");
    std::optional<Relay> relay;
    if (c.drop == Drop::LinkCut) relay.emplace(host.port());
    Session session(host, relay ? relay->port() : host.port());
    const Tmux& tmux = session.tmux();
    ASSERT_TRUE(tmux.started());
    to_the_menu(tmux);
    const pid_t zanplay = host.zanplay();
    ASSERT_GT(zanplay, 0);
    const pid_t sshd_session = parent_of(zanplay);
    ASSERT_GT(sshd_session, 1);
    const pid_t client = session.client();
    ASSERT_GT(client, 1);
    std::vector<pid_t> session_processes = {zanplay, sshd_session};

    switch (c.where) {
      case Where::KeyEdit:
        tmux.type("k");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("exit, then press Return."); }))
            << tmux.screen();
        tmux.type_line("1");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("KEY 1 -"); })) << tmux.screen();
        tmux.type_line("NEW ONE");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("F1  NEW ONE"); })) << tmux.screen();
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("exit, then press Return."); }))
            << tmux.screen();
        tmux.type_line("2");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("KEY 2 -"); })) << tmux.screen();
        tmux.type("HA");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("KEY 2 - HA"); })) << tmux.screen();
        break;
      case Where::Game:
        tmux.type("b");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows(zan::test::kStakePrompt); }))
            << tmux.screen();
        tmux.type_line("100");
        ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("'Another card, Yes or No?'"); }))
            << tmux.screen();
        break;
      case Where::Slide: {
        tmux.type("g");
        pid_t adieu = -1;
        ASSERT_TRUE(wait_until([&] {
          const std::vector<pid_t> children = children_of(zanplay);
          if (!children.empty()) adieu = children.front();
          return adieu > 0;
        })) << tmux.screen();
        session_processes.push_back(adieu);
        // The menu has begun to part: its lines are no longer all where they were.
        ASSERT_TRUE(tmux.wait_for([&] { return !tmux.shows("Credit 1000. Your choice?"); }))
            << tmux.screen();
        ASSERT_FALSE(tmux.shows("GOODBYE, MASTER!")) << "the slide was over before the drop";
        break;
      }
    }
    EXPECT_EQ(read_bytes(host.player() + "/KEYS.ZAN"), kKeyFile) << "written before the drop";

    switch (c.drop) {
      case Drop::ClientKilled:
        ASSERT_EQ(::kill(client, SIGKILL), 0);
        break;
      case Drop::LinkCut:
        ASSERT_TRUE(relay->carried());
        relay->cut();
        break;
      case Drop::SessionKilled:
        ASSERT_EQ(::kill(sshd_session, SIGKILL), 0);
        break;
    }
    for (const pid_t pid : session_processes) {
      EXPECT_TRUE(wait_until([&] { return ended(pid); })) << "process " << pid << " still runs";
    }
    EXPECT_TRUE(session.wait_for_end().has_value()) << "ssh still runs";
    EXPECT_EQ(read_bytes(host.player() + "/KEYS.ZAN"),
              c.where == Where::KeyEdit ? kEditedKeyFile : kKeyFile);
    EXPECT_EQ(read_bytes(host.player() + "/MARK.ZAN"), kPassport);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host.player()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KEYS.ZAN", "MARK.ZAN"}));
  }
}

// The client's TERMINFO, sent with SendEnv, is not taken: sshd accepts only LANG, LC_* and TERM.
// The planted directory holds a tmux-256color that cannot move the cursor, so a zanplay that
// read it would refuse to run (as it does when started here with it); over ssh the title shows
// and zanplay's environment holds no TERMINFO.
TEST(PlayOverSsh, TheClientsTerminfoIsNotTaken) {
  PlayHost host;
  ASSERT_TRUE(host.ready()) << host.trouble();
  const std::string planted = host.dir() + "/terminfo";
  ASSERT_TRUE(write_bytes(
      host.dir() + "/planted.src",
      "tmux-256color|a planted entry that cannot move the cursor,\n\tam, cols#80, lines#25,\n"));
  ASSERT_EQ(run({"tic", "-x", "-o", planted, host.dir() + "/planted.src"}).status, 0)
      << "tic (ncurses-bin) made no entry";
  {
    SCOPED_TRACE("the planted entry, where it is taken");
    zan::e2e::RunOptions options =
        zan::test::zanplay_in(kBin, host.player(), {"--no-ask", "--pace", "0"});
    options.env = {{"TERM", "tmux-256color"}, {"TERMINFO", planted}};
    zan::e2e::PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 1);
    EXPECT_NE(program.stderr_text().find("cannot move the cursor"), std::string::npos)
        << program.stderr_text();
  }
  Session session(host, host.port(), "TERMINFO='" + planted + "'", "-o SendEnv=TERMINFO");
  ASSERT_TRUE(session.tmux().started());
  to_the_menu(session.tmux());
  const pid_t zanplay = host.zanplay();
  ASSERT_GT(zanplay, 0);
  for (const std::string& entry : environment_of(zanplay)) {
    EXPECT_FALSE(entry.starts_with("TERMINFO")) << entry;
  }
  session.tmux().type("q");
  EXPECT_EQ(session.wait_for_end(), 0) << session.tmux().history();
}

// zanlib.exe gone from the host: with the recipe's --no-ask zanplay asks nothing over the link,
// says "no zanlib.exe in DIRS" and ends with status 1, which ssh ends with.
TEST(PlayOverSsh, WithoutZanlibTheRecipesZanplaySaysSoAndAsksNothing) {
  PlayHost host;
  ASSERT_TRUE(host.ready()) << host.trouble();
  const std::string lone = zan::test::copy_installed(host.dir() + "/lone", "zanplay");
  ASSERT_FALSE(fs::exists(lone + "/zanlib.exe"));
  host.play(lone + "/zanplay");
  Session session(host, host.port());
  ASSERT_TRUE(session.tmux().started());
  EXPECT_EQ(session.wait_for_end(), 1) << session.tmux().history() << host.sshd_log();
  const std::string said = session.tmux().history();
  EXPECT_NE(said.find("zanplay: no zanlib.exe in " + lone + ","), std::string::npos) << said;
  EXPECT_EQ(said.find("Which directory"), std::string::npos) << said;
}

}  // namespace
