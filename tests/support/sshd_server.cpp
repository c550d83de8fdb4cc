/*
 * Makes host keys and a configuration in a temporary folder and runs the system's sshd on them as
 * a child process. The constructor prepares the user and the files once, then picks a port, writes
 * the configuration for it and launches, repeating these three steps when the server does not come
 * up. Later stops and starts reuse that port and configuration, so clients keep their address.
 * child_ is set exactly while the server is held as running, and start, stop and session_processes
 * depend on it.
 */
#include "support/sshd_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/server_processes.h"

namespace tarvix::testing {

namespace {

// The path must be absolute: sshd executes itself again for connections and refuses to start under
// a relative name.
const char* const kSshd = "/usr/sbin/sshd";

std::string read_fd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A signal during the read is no end of data, so the read is repeated; another error ends the
    // loop like end of file and keeps what was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::uint16_t free_local_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0 here, which makes the kernel choose a free port; getsockname then reads
  // the choice back.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  // From here another process may take the port, which is why the constructor tries more than
  // once.
  close(fd);
  return ntohs(addr.sin_port);
}

ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input) {
  platform::SpawnOptions opts;
  opts.stdin_mode = platform::StreamMode::Pipe;
  opts.stdout_mode = platform::StreamMode::Pipe;
  opts.stderr_mode = platform::StreamMode::Pipe;
  auto started = platform::ChildProcess::spawn(argv, opts);
  ProgramResult result;
  if (!started.child) {
    result.output = "cannot start " + argv.at(0) + ": " + std::strerror(started.error);
    return result;
  }
  auto& child = *started.child;
  if (!input.empty()) {
    [[maybe_unused]] auto n = write(child.stdin_fd(), input.data(), input.size());
  }
  // A program that reads its input to the end would wait forever without this, and so would the
  // reads below.
  child.close_stdin();
  // Standard output is read to its end before standard error, so the result is one after the
  // other, not in the order of writing.
  result.output = read_fd(child.stdout_fd());
  result.output += read_fd(child.stderr_fd());
  int status = child.wait();
  // Death by a signal gives -1, the same value as a program that could not start.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string& SshdServer::user() {
  static const std::string name = "tarvixtest";
  return name;
}

const std::string& SshdServer::password() {
  static const std::string pw = "Tarvix-test-pw-1";
  return pw;
}

SshdServer::SshdServer(SshdOptions options) : options_(std::move(options)) {
  ensure_test_user();
  // sshd needs this folder for privilege separation; the call simply fails when it already exists.
  mkdir("/run/sshd", 0755);
  // The login user reads its authorized keys from here.
  chmod(dir().c_str(), 0755);
  // Created empty up front so that its mode is set once and authorize_key just appends.
  std::ofstream(dir() / "authorized_keys").flush();
  chmod((dir() / "authorized_keys").c_str(), 0644);
  make_host_keys();
  for (int tries = 0; tries < 5; ++tries) {
    // Each try takes another port, and the configuration names the port, so it must be written
    // again before the launch.
    port_ = free_local_port();
    write_config();
    if (launch()) return;
  }
  throw std::runtime_error("sshd did not start:\n" + log());
}

SshdServer::~SshdServer() {
  stop();
}

std::string SshdServer::host_key_id() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string SshdServer::host_public_key() const {
  std::istringstream line(
      read_text_file(dir() / ("ssh_host_" + options_.host_key_types.at(0) + "_key.pub")));
  std::string type, blob;
  // The .pub line reads "type blob comment"; the second word is the key itself.
  line >> type >> blob;
  return blob;
}

void SshdServer::authorize_key(const std::string& public_line) {
  std::ofstream out(dir() / "authorized_keys", std::ios::app);
  // Adds a newline when it is missing, so that the next key starts on its own line.
  out << public_line << (public_line.ends_with("\n") ? "" : "\n");
}

TestKey SshdServer::make_key(const std::string& type, const std::string& passphrase,
                             KeyFormat format) {
  return make_test_key(dir() / ("client_key_" + std::to_string(++key_serial_)), type, passphrase,
                       format);
}

void SshdServer::make_host_keys() {
  for (const auto& type : options_.host_key_types) {
    auto path = dir() / ("ssh_host_" + type + "_key");
    // ssh-keygen asks before it overwrites a key, and nobody is there to answer; change_host_key
    // comes here with the old files in place.
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + ".pub");
    auto made = run_program({"ssh-keygen", "-q", "-t", type, "-N", "", "-f", path.string()});
    if (made.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + made.output);
  }
}

void SshdServer::write_config() {
  std::ofstream cfg(dir() / "sshd_config");
  cfg << "ListenAddress 127.0.0.1\n"
      << "Port " << port_ << "\n";
  for (const auto& type : options_.host_key_types) {
    cfg << "HostKey " << (dir() / ("ssh_host_" + type + "_key")).string() << "\n";
  }
  // StrictModes is off because sshd would otherwise check the owners and modes on the way to
  // authorized_keys, which lies in a temporary folder. The raised MaxStartups and MaxSessions
  // leave room for tests that open many connections or channels at once.
  cfg << "UsePAM no\n"
      << "PasswordAuthentication yes\n"
      << "KbdInteractiveAuthentication no\n"
      << "PubkeyAuthentication yes\n"
      << "AuthorizedKeysFile " << (dir() / "authorized_keys").string() << "\n"
      << "StrictModes no\n"
      << "PidFile " << (dir() / "sshd.pid").string() << "\n"
      << "AllowUsers " << user() << "\n"
      << "PermitRootLogin no\n"
      << "UseDNS no\n"
      << "PrintMotd no\n"
      << "PrintLastLog no\n"
      << "MaxStartups 100\n"
      << "MaxSessions 50\n"
      << "LogLevel " << (options_.debug_log ? "DEBUG3" : "INFO") << "\n";
  if (options_.sftp) cfg << "Subsystem sftp internal-sftp\n";
  if (options_.shell_exits_at_once) cfg << "ForceCommand exit 0\n";
  // For most keywords sshd keeps the first value it reads, so these lines add settings rather than
  // override those above. Being last, a Match block here cannot swallow the fixed lines.
  for (const auto& line : options_.extra_config) cfg << line << "\n";
}

bool SshdServer::launch() {
  // -D keeps sshd in the foreground, so the child is the listener itself and its descendants are
  // the connections' processes; -e sends the log to standard error.
  child_ = start_listening_server({kSshd, "-D", "-e", "-f", (dir() / "sshd_config").string()},
                                  dir() / "sshd.log", port_);
  return child_.has_value();
}

void SshdServer::start() {
  if (child_) return;
  if (!launch()) throw std::runtime_error("sshd did not restart:\n" + log());
}

void SshdServer::stop() {
  if (!child_) return;
  // Killing the listener alone would leave sessions running, since each lives in a process of its
  // own.
  kill_tree(*child_);
  child_.reset();
}

void SshdServer::change_host_key() {
  // A running sshd holds its keys in memory, so new files take effect only with the restart.
  stop();
  make_host_keys();
  start();
}

std::string SshdServer::log() const {
  return read_text_file(dir() / "sshd.log");
}

std::size_t SshdServer::session_processes() const {
  return child_ ? descendants(child_->pid()).size() : 0;
}

}  // namespace tarvix::testing
