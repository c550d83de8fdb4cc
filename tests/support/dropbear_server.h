// A Dropbear server on loopback for tests: its own host key and log in a temporary folder,
// a free port, the same login user and password as the OpenSSH fixture, and the "sftp"
// subsystem of the machine's sftp-server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/backend_harness.h"

namespace tarvix::testing {

class DropbearServer {
 public:
  // Starts the server; throws when it cannot.
  DropbearServer();
  ~DropbearServer();
  DropbearServer(const DropbearServer&) = delete;
  DropbearServer& operator=(const DropbearServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the server's identity in the known-hosts table.
  std::string host_key_id() const;
  // The base64 blob of the server's ed25519 host key.
  const std::string& host_public_key() const { return public_key_; }

  // What the server and its connection processes have logged so far.
  std::string log() const;
  // The lines of the log that tell of a connection process that failed: a failed
  // assertion, or an exit that is not the client's own goodbye or an ordinary end.
  std::string failures() const;
  // How many processes the server runs beside its listener (one or more per connection).
  std::size_t session_processes() const;
  // Stops the server and every process it started.
  void stop();

 private:
  bool launch();

  TempDir dir_;
  std::uint16_t port_ = 0;
  std::string public_key_;
  std::optional<platform::ChildProcess> child_;
};

}  // namespace tarvix::testing
