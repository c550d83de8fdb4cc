// A backend with an open user database and a loopback OpenSSH server, and the helpers
// that the session tests share: hosts in the database, sessions, and their events.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/pool.h"
#include "ssh/session_credentials.h"
#include "ssh/timings.h"
#include "support/backend_harness.h"
#include "support/sshd_server.h"

namespace tarvix::testing {

using namespace std::chrono_literals;

// Short retry delays, so that retry paths run in a test's time; the other limits keep
// the product's values unless a test changes them.
ssh::Timings fast_timings();

struct HostRow {
  std::string hostname = "127.0.0.1";
  std::int64_t port = 0;  // 0: the test server's port
  std::string username = SshdServer::user();
  std::string auth_type = "password";
  std::optional<std::string> key_path;
  std::optional<std::string> key_id;
  bool require_biometrics = false;
  std::string tunnel_type = "none";
  bool deleted = false;
};

// The test user's login with `password` (the right one unless given).
ssh::SshCredentials password_login(std::string password = SshdServer::password());

class SshTestEnv {
 public:
  // `harness` is taken as given, except for its SSH timings.
  explicit SshTestEnv(SshdOptions sshd = {}, ssh::Timings timings = fast_timings(),
                      HarnessOptions harness = {});

  BackendHarness& harness() { return harness_; }
  SshdServer& server() { return server_; }
  db::Pool& pool();

  // A host row (in a group of its own) and its id.
  std::string add_host(HostRow row = {});
  // A host with the test user's password stored for it.
  std::string add_password_host();
  // Stores the server's current key as trusted for `host_key_id` (default: the server's).
  void trust_server_key(const std::string& host_key_id = "");
  // Stores an ed25519 key (its base64 blob) as trusted for `host_key_id`.
  void trust_key(const std::string& host_key_id, const std::string& public_key);

  // connect_ssh that must succeed; the session id.
  std::string connect(const std::string& host_id);
  // A session started straight from credentials, past the host look-up; the session id.
  std::string start_direct(ssh::SshCredentials credentials,
                           std::optional<std::uint16_t> port = std::nullopt);

  // The status events of a session, oldest first, as {"status","error"} objects.
  std::vector<nlohmann::json> statuses(const std::string& session_id);
  // Waits until the session has sent `count` status events; the last of them.
  std::optional<nlohmann::json> wait_statuses(const std::string& session_id, std::size_t count,
                                              std::chrono::milliseconds timeout = 20s);
  // Waits for a status event with this status (the nth, counting from 1).
  std::optional<nlohmann::json> wait_status(const std::string& session_id,
                                            const std::string& status, std::size_t nth = 1,
                                            std::chrono::milliseconds timeout = 20s);
  // All output of a session so far, concatenated.
  std::string output(const std::string& session_id);
  // Waits until the session's output contains `needle`.
  bool wait_output(const std::string& session_id, const std::string& needle,
                   std::chrono::milliseconds timeout = 10s);
  // Sends text as terminal input.
  void type(const std::string& session_id, const std::string& text);
  // Waits for the next host-key question and answers it.
  std::optional<nlohmann::json> answer_host_key(bool trust,
                                                std::chrono::milliseconds timeout = 10s);
  // disconnect_ssh that must succeed.
  void disconnect(const std::string& session_id);
  // Waits until the server runs no process for any connection.
  bool wait_no_server_sessions(std::chrono::milliseconds timeout = 10s);

 private:
  ssh::Timings timings_;
  std::set<std::string> answered_;
  BackendHarness harness_;
  SshdServer server_;
};

}  // namespace tarvix::testing
