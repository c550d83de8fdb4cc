/*
 * Logs in to the loopback server with libssh, starts SFTP on that login, and prepares files for it
 * directly on the local disk. A test keeps the pointer from login alive while it uses what
 * open_sftp returns, since open_sftp borrows the raw session. RemoteDir does not go through SSH,
 * so what it creates belongs to the test process until own hands it to the test user, which
 * normally takes root.
 */
#include "support/sftp_remote.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "ssh/sftp_subsystem.h"

namespace tarvix::testing {

SshSessionPtr login(const SshdServer& server, const char* host_keys) {
  SshSessionPtr s(ssh_new());
  const unsigned port = server.port();
  // Stops libssh from reading the machine's ssh_config files, which could otherwise change the
  // options set here.
  const int no = 0;
  ssh_options_set(s.get(), SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(s.get(), SSH_OPTIONS_PORT, &port);
  ssh_options_set(s.get(), SSH_OPTIONS_USER, SshdServer::user().c_str());
  ssh_options_set(s.get(), SSH_OPTIONS_PROCESS_CONFIG, &no);
  // Small requests go out at once instead of waiting for the previous one's ACK.
  const int yes = 1;
  ssh_options_set(s.get(), SSH_OPTIONS_NODELAY, &yes);
  // With no recorded host keys, entries on the machine cannot steer which host key algorithms are
  // offered.
  ssh_options_set(s.get(), SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (host_keys) ssh_options_set(s.get(), SSH_OPTIONS_HOSTKEYS, host_keys);
  if (ssh_connect(s.get()) != SSH_OK) {
    throw std::runtime_error(std::string("connect: ") + ssh_get_error(s.get()));
  }
  if (ssh_userauth_password(s.get(), nullptr, SshdServer::password().c_str()) != SSH_AUTH_SUCCESS) {
    throw std::runtime_error(std::string("auth: ") + ssh_get_error(s.get()));
  }
  return s;
}

std::unique_ptr<sftp::SftpSession> open_sftp(ssh_session session) {
  auto started = ssh::start_sftp(session);
  if (!started) throw std::runtime_error("start_sftp: " + started.error());
  return std::move(started).value();
}

RemoteDir::RemoteDir() {
  const passwd* pw = getpwnam(SshdServer::user().c_str());
  if (!pw) throw std::runtime_error("no test user");
  // getpwnam returns static storage that a later call may overwrite, so the ids are copied.
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
  std::random_device random;
  path_ = std::filesystem::path(pw->pw_dir) / ("sftp-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
  own(path_);
}

RemoteDir::~RemoteDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void RemoteDir::own(const std::filesystem::path& p) const {
  if (lchown(p.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown " + p.string());
}

void RemoteDir::put(const std::string& name, const std::string& content) const {
  write_local(path_ / name, content);
  // When the file could not be created, for instance because its folder is missing, lchown fails
  // here and put throws.
  own(path_ / name);
}

void RemoteDir::make_dir(const std::string& name) const {
  std::filesystem::create_directories(path_ / name);
  own(path_ / name);
}

std::string read_local(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  // An empty file sets failbit on `out`, but str() still returns an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_local(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  // Keeps the low 8 bits of each 32-bit number; the standard fixes the mt19937 sequence, so a seed
  // gives the same bytes everywhere.
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace tarvix::testing
