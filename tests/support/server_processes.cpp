/*
 * Prepares the login user, starts servers and ends them together with their descendants.
 * start_listening_server() polls the child and its port in turn, and falls back on kill_tree()
 * when the port never opens. kill_tree() finds its targets through descendants(), which works on a
 * snapshot of /proc; since a snapshot ages at once, it is taken repeatedly while the tree is being
 * frozen.
 */
#include "support/server_processes.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/sshd_server.h"

namespace tarvix::testing {

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ensure_test_user() {
  static std::once_flag once;
  // call_once covers the threads of this process and the file lock covers other processes. If the
  // setup throws, the flag stays unset and the next caller tries again.
  std::call_once(once, [] {
    int lock = open("/tmp/tarvix-sshd-user.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock user setup");
    if (!getpwnam(SshdServer::user().c_str())) {
      auto made = run_program({"useradd", "-m", "-s", "/bin/bash", SshdServer::user()});
      if (made.exit_code != 0) {
        close(lock);
        throw std::runtime_error("useradd failed: " + made.output);
      }
    }
    // Runs even when the user already exists, so an account left from before gets the expected
    // password.
    auto set = run_program({"chpasswd"}, SshdServer::user() + ":" + SshdServer::password() + "\n");
    flock(lock, LOCK_UN);
    close(lock);
    if (set.exit_code != 0) throw std::runtime_error("chpasswd failed: " + set.output);
  });
}

bool port_accepts(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Live (not zombie) processes and their parents.
namespace {

std::map<pid_t, pid_t> process_parents() {
  std::map<pid_t, pid_t> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return parents;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    // Skips entries of /proc that are not process numbers, such as "self".
    if (*end != '\0' || pid <= 0) continue;
    std::string stat = read_text_file(std::filesystem::path("/proc") / e->d_name / "stat");
    // The program name stands in parentheses and may itself contain spaces or ")", so parsing
    // starts after the last one: "42 (a) b) S 7" leaves "S 7", state S and parent 7. A process
    // that vanished meanwhile gives empty text and is skipped.
    auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z' || state == 'X') continue;
    parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
  }
  closedir(proc);
  return parents;
}

}  // namespace

std::vector<pid_t> descendants(pid_t root) {
  auto parents = process_parents();
  std::set<pid_t> tree{root};
  bool grew = true;
  // Passes repeat because a child can have a lower pid than its parent. With root 10, 30 below 10
  // and 20 below 30, the first pass meets 20 too early and adds 30, the second adds 20, and the
  // third finds nothing new.
  while (grew) {
    grew = false;
    for (auto [pid, ppid] : parents) {
      if (tree.count(ppid) && !tree.count(pid)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  tree.erase(root);
  return {tree.begin(), tree.end()};
}

// Kills `root` and everything below it. The tree is frozen first, so nothing escapes by
// being re-parented while it is killed; the orphans come to this process and are reaped.
void kill_tree(platform::ChildProcess& root) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  kill(root.pid(), SIGSTOP);
  std::vector<pid_t> frozen;
  // A process may fork between the snapshot and its SIGSTOP, so the tree is scanned again until a
  // round finds nobody new, at most 20 times.
  for (int round = 0; round < 20; ++round) {
    auto pids = descendants(root.pid());
    bool fresh = false;
    for (pid_t p : pids) {
      if (std::find(frozen.begin(), frozen.end(), p) == frozen.end()) {
        kill(p, SIGSTOP);
        frozen.push_back(p);
        fresh = true;
      }
    }
    if (!fresh) break;
  }
  for (pid_t p : frozen) kill(p, SIGKILL);
  root.release();
  for (pid_t p : frozen) {
    for (int i = 0; i < 200; ++i) {
      pid_t r = waitpid(p, nullptr, WNOHANG);
      // Done when the process is reaped here, or when it is not our child and no longer exists.
      // ECHILD alone is not enough, as an orphan may not have been handed over yet. Each process
      // gets about 1 s (200 * 5 ms).
      if (r == p || (r < 0 && errno == ECHILD && kill(p, 0) != 0)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

std::optional<platform::ChildProcess> start_listening_server(const std::vector<std::string>& argv,
                                                             const std::filesystem::path& log_file,
                                                             std::uint16_t port) {
  platform::SpawnOptions opts;
  opts.stdin_mode = platform::StreamMode::Null;
  opts.stdout_mode = platform::StreamMode::Null;
  opts.stderr_file = log_file.string();
  auto started = platform::ChildProcess::spawn(argv, opts);
  if (!started.child) throw std::runtime_error("cannot start " + argv.at(0));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before the port, because the probe cannot tell which process accepts the connection.
    if (started.child->exited()) return std::nullopt;
    if (port_accepts(port)) return std::move(started.child);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_tree(*started.child);
  return std::nullopt;
}

}  // namespace tarvix::testing
