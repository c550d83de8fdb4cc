/*
 * Drives the backend's commands against a loopback sshd and judges the outcome by the events that
 * the harness records. Host rows and trusted keys go straight into the database; a session then
 * starts through connect_ssh or, past the host table, through launch_session. Both ways yield a
 * session id, which is part of the event names that the status and output helpers look for.
 * statuses and output rescan the whole recording at every call, so events from before the call
 * count too.
 */
#include "support/ssh_test_env.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/uuid.h"
#include "ssh/session.h"

namespace tarvix::testing {

ssh::Timings fast_timings() {
  ssh::Timings t;
  t.retry_delay = 20ms;
  return t;
}

namespace {

// Gives command-started sessions the same timings that start_direct takes from timings_; whatever
// the caller had put in ssh_timings is overwritten.
HarnessOptions with_timings(HarnessOptions options, const ssh::Timings& timings) {
  options.ssh_timings = timings;
  return options;
}

}  // namespace

// Members are built in the header's order and destroyed in reverse, so sshd and its session
// processes end while the backend still exists.
SshTestEnv::SshTestEnv(SshdOptions sshd, ssh::Timings timings, HarnessOptions harness)
    : timings_(timings),
      harness_(with_timings(std::move(harness), timings)),
      server_(std::move(sshd)) {
  // Done in the constructor because pool(), and with it every helper that writes rows, relies on
  // an open user session.
  harness_.call_ok("initialize_user_session", {{"userId", "local"}});
}

db::Pool& SshTestEnv::pool() {
  auto pool = get_db_pool(harness_.state());
  if (!pool) throw std::runtime_error(pool.error());
  // The first star opens the result, the second the pointer inside it. The reference outlives the
  // local handle, so it relies on the backend keeping the pool.
  return **pool;
}

std::string SshTestEnv::add_host(HostRow row) {
  const std::string group_id = new_uuid_v4();
  const std::string host_id = new_uuid_v4();
  // The group goes in first because the host row refers to its id.
  auto g = pool().execute("INSERT INTO groups (id, name) VALUES (?, ?)",
                          {db::param(group_id), db::param("servers")});
  if (!g) throw std::runtime_error(g.error());
  // The twelve parameters follow the column order. Port 0 becomes the test server's port, so a
  // default row reaches this sshd; a deleted row carries a fixed timestamp and a live one NULL.
  auto h = pool().execute(
      "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, key_path, "
      "key_id, require_biometrics, tunnel_type, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?)",
      {db::param(host_id), db::param(group_id), db::param("test server"), db::param(row.hostname),
       db::param(row.port == 0 ? server_.port() : row.port), db::param(row.username),
       db::param(row.auth_type), db::param(row.key_path), db::param(row.key_id),
       db::param(row.require_biometrics), db::param(row.tunnel_type),
       row.deleted ? db::param("2026-01-01T00:00:00.000Z") : db::param(nullptr)});
  if (!h) throw std::runtime_error(h.error());
  return host_id;
}

std::string SshTestEnv::add_password_host() {
  // The row holds no password: it goes to the in-memory secret store under the host's id, which
  // exists once add_host has returned.
  auto id = add_host();
  (void)harness_.memory_secrets().set_secret("tarvix", id, SshdServer::password());
  return id;
}

void SshTestEnv::trust_server_key(const std::string& host_key_id) {
  // The key is read from the server's folder at each call, so after change_host_key this must run
  // again before the new key counts as trusted.
  trust_key(host_key_id.empty() ? server_.host_key_id() : host_key_id, server_.host_public_key());
}

void SshTestEnv::trust_key(const std::string& host_key_id, const std::string& public_key) {
  // A clash with an earlier row replaces that row instead of failing. The fingerprint is the
  // literal word 'preset', not a digest of the key, so a test should not compare it.
  auto r = pool().execute(
      "INSERT OR REPLACE INTO known_hosts (host_key_id, algorithm, fingerprint, public_key) "
      "VALUES (?, 'ssh-ed25519', 'preset', ?)",
      {db::param(host_key_id), db::param(public_key)});
  if (!r) throw std::runtime_error(r.error());
}

std::string SshTestEnv::connect(const std::string& host_id) {
  auto info = harness_.call_ok("connect_ssh", {{"hostId", host_id}});
  // A reply that is no object, or has no "id", gives an empty string rather than an exception.
  return info.is_object() ? info.value("id", "") : "";
}

std::string SshTestEnv::start_direct(ssh::SshCredentials credentials,
                                     std::optional<std::uint16_t> port) {
  AppState& state = harness_.state();
  ssh::SessionStart start(ssh::SessionServices{state, state, state, harness_.app().events(),
                                               harness_.app().workers(), timings_});
  start.session_id = new_uuid_v4();
  start.credentials = std::move(credentials);
  start.connect_host = "127.0.0.1";
  start.port = port.value_or(server_.port());
  start.host_key_id = "127.0.0.1:" + std::to_string(start.port);
  // Copied before `start` is moved into launch_session, after which its fields can no longer be
  // relied on.
  const std::string id = start.session_id;
  ssh::launch_session(std::move(start));
  return id;
}

std::vector<nlohmann::json> SshTestEnv::statuses(const std::string& session_id) {
  std::vector<nlohmann::json> out;
  for (const auto& e : harness_.events().all()) {
    if (e.name == "ssh-status:" + session_id) out.push_back(nlohmann::json::parse(e.payload));
  }
  return out;
}

std::optional<nlohmann::json> SshTestEnv::wait_statuses(const std::string& session_id,
                                                        std::size_t count,
                                                        std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto all = statuses(session_id);
    // Returns the event at position `count`, not the newest: with count 2 and three events
    // recorded, the second. `count` must be at least 1, as count - 1 is the index.
    if (all.size() >= count) return all[count - 1];
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

std::optional<nlohmann::json> SshTestEnv::wait_status(const std::string& session_id,
                                                      const std::string& status, std::size_t nth,
                                                      std::chrono::milliseconds timeout) {
  const std::string name = "ssh-status:" + session_id;
  // The first match comes from the harness's own wait; a higher nth then needs the polling loop
  // below, which counts from the start of the recording. That loop sets a new deadline, so the
  // whole call can last about twice `timeout`.
  auto found = harness_.events().wait_for(
      [&](const RecordedEvent& e) {
        if (e.name != name) return false;
        auto payload = nlohmann::json::parse(e.payload);
        return payload["status"] == status;
      },
      timeout);
  if (!found) return std::nullopt;
  if (nth == 1) return nlohmann::json::parse(found->payload);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t n = 0;
    for (const auto& s : statuses(session_id)) {
      // The && raises n just for matching events: for statuses A, B, A and nth 2, the third event
      // is returned.
      if (s["status"] == status && ++n == nth) return s;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

std::string SshTestEnv::output(const std::string& session_id) {
  std::string out;
  for (const auto& e : harness_.events().all()) {
    if (e.name != "ssh-output:" + session_id) continue;
    const auto payload = nlohmann::json::parse(e.payload);
    // The payload carries bytes as numbers, so 226 becomes the single byte 0xE2, and a character
    // split between two events is whole again after joining.
    for (int byte : payload["data"]) out += static_cast<char>(byte);
  }
  return out;
}

bool SshTestEnv::wait_output(const std::string& session_id, const std::string& needle,
                             std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Searching the joined output finds a needle that arrived in pieces over several events.
    if (output(session_id).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void SshTestEnv::type(const std::string& session_id, const std::string& text) {
  std::vector<int> bytes(text.begin(), text.end());
  // Where char is signed, byte 0xC3 widens to -61; the mask makes it 195 again, so the JSON array
  // holds values from 0 to 255.
  for (auto& b : bytes) b &= 0xFF;
  harness_.call_ok("send_terminal_input", {{"sessionId", session_id}, {"data", bytes}});
}

std::optional<nlohmann::json> SshTestEnv::answer_host_key(bool trust,
                                                          std::chrono::milliseconds timeout) {
  auto asked = harness_.events().wait_for(
      [&](const RecordedEvent& e) {
        return e.name == "ssh-host-key-verify" &&
               !answered_.count(nlohmann::json::parse(e.payload)["request_id"]);
      },
      timeout);
  if (!asked) return std::nullopt;
  auto question = nlohmann::json::parse(asked->payload);
  answered_.insert(question["request_id"]);
  harness_.call_ok("respond_host_key_verification",
                   {{"requestId", question["request_id"]}, {"trust", trust}});
  return question;
}

void SshTestEnv::disconnect(const std::string& session_id) {
  harness_.call_ok("disconnect_ssh", {{"sessionId", session_id}});
}

bool SshTestEnv::wait_no_server_sessions(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A stopped server also counts as 0, so the wait then succeeds at once.
    if (server_.session_processes() == 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

ssh::SshCredentials password_login(std::string password) {
  ssh::SshCredentials c;
  c.username = SshdServer::user();
  c.auth_type = "password";
  c.password = std::move(password);
  return c;
}

}  // namespace tarvix::testing
