// An OpenSSH server on loopback for tests: its own host keys, configuration and log in a
// temporary folder, a free port, and a throwaway login user with a password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/backend_harness.h"
#include "support/test_keys.h"

namespace tarvix::testing {

struct SshdOptions {
  // Serve the "sftp" subsystem.
  bool sftp = true;
  // Every shell and command of a login exits at once.
  bool shell_exits_at_once = false;
  // Host key types made for the server, as ssh-keygen names them.
  std::vector<std::string> host_key_types{"ed25519"};
  // LogLevel DEBUG3, which logs the client's algorithm proposal.
  bool debug_log = false;
  // Further configuration lines.
  std::vector<std::string> extra_config;
};

class SshdServer {
 public:
  // Starts the server; throws when it cannot.
  explicit SshdServer(SshdOptions options = {});
  ~SshdServer();
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;

  // The login user and its password (the user is made once per machine).
  static const std::string& user();
  static const std::string& password();

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the server's identity in the known-hosts table.
  std::string host_key_id() const;
  // The base64 blob of the server's first host key (the known-hosts public key text).
  std::string host_public_key() const;
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Lets `public_line` log in as user(); takes effect at the next login.
  void authorize_key(const std::string& public_line);
  // A new key pair in the server's folder, not yet authorized.
  TestKey make_key(const std::string& type = "ed25519", const std::string& passphrase = "",
                   KeyFormat format = KeyFormat::OpenSsh);

  // Replaces the host keys and restarts on the same port.
  void change_host_key();
  // Stops the server and every process it started (its sessions included).
  void stop();
  // Starts it again on the same port with the same keys.
  void start();
  bool running() const { return child_.has_value(); }

  // What the server has logged so far.
  std::string log() const;
  // How many processes the server runs beside its listener (one or more per connection).
  std::size_t session_processes() const;

 private:
  void make_host_keys();
  void write_config();
  bool launch();

  SshdOptions options_;
  TempDir dir_;
  std::uint16_t port_ = 0;
  std::optional<platform::ChildProcess> child_;
  int key_serial_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_local_port();

// Runs a program (no shell) with `input` on its standard input; its exit code and output.
struct ProgramResult {
  int exit_code = -1;
  std::string output;
};
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input = "");

}  // namespace tarvix::testing
