// A libssh session logged in to the loopback OpenSSH server by password, and a fresh
// folder of the test user's own on that server.
#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "sftp/sftp_session.h"
#include "support/sshd_server.h"

namespace tarvix::testing {

struct SshSessionFree {
  void operator()(ssh_session_struct* s) const {
    ssh_disconnect(s);
    ssh_free(s);
  }
};
using SshSessionPtr = std::unique_ptr<ssh_session_struct, SshSessionFree>;

// Connects and authenticates as SshdServer::user(), offering `host_keys` (libssh's default
// list when null); throws when it cannot.
SshSessionPtr login(const SshdServer& server, const char* host_keys = nullptr);

// The SFTP side started on a logged-in session; throws when it cannot start.
std::unique_ptr<sftp::SftpSession> open_sftp(ssh_session session);

// A new folder in the test user's home, owned by that user; removed at the end.
class RemoteDir {
 public:
  RemoteDir();
  ~RemoteDir();
  RemoteDir(const RemoteDir&) = delete;
  RemoteDir& operator=(const RemoteDir&) = delete;
  // The folder as a path on this machine, which is also the server's path.
  const std::filesystem::path& path() const { return path_; }
  std::string at(const std::string& name) const { return (path_ / name).string(); }
  // Writes a file (or makes a folder) there, owned by the test user.
  void put(const std::string& name, const std::string& content) const;
  void make_dir(const std::string& name) const;

 private:
  void own(const std::filesystem::path& p) const;
  std::filesystem::path path_;
  unsigned uid_ = 0, gid_ = 0;
};

std::string read_local(const std::filesystem::path& p);
void write_local(const std::filesystem::path& p, const std::string& content);
// `n` pseudo-random bytes, the same for the same seed.
std::string random_bytes(std::size_t n, unsigned seed);

}  // namespace tarvix::testing
