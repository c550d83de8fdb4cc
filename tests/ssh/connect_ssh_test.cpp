// connect_ssh and the host-key question, against the loopback server.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// Connects to a local SSH server through the backend's commands and follows each session by the
// events it sends. Most tests add a host row, connect, wait for a status and then compare the
// known_hosts row, the open questions or the list of sessions with what should be left. A host-key
// question arrives as an event whose request_id must be sent back with the answer, so tests that
// answer late keep that event. Unless a test calls trust_server_key first, the server's key is
// unknown and the connection waits for an answer. Timings are shortened through the environment's
// options, and sessions are disconnected at the end, as a failed one stays listed until then.
std::string fingerprint_of_server(SshdServer& server) {
  auto listed = run_program({"ssh-keygen", "-l", "-E", "sha256", "-f",
                             (server.dir() / "ssh_host_ed25519_key.pub").string()});
  auto at = listed.output.find("SHA256:");
  // Skips the seven characters of "SHA256:" and takes 43: a 32-byte digest is 44 characters in
  // base64, and ssh-keygen leaves out the one padding character.
  return listed.output.substr(at + 7, 43);
}

// Gives the whole row as JSON, so that two readings can be compared in one step to show that
// nothing in it changed.
nlohmann::json known_host_row(SshTestEnv& env, const std::string& host_key_id) {
  auto row = env.pool().fetch_optional(
      "SELECT algorithm, fingerprint, public_key, created_at, updated_at FROM known_hosts "
      "WHERE host_key_id = ?",
      {db::param(host_key_id)});
  // A failed query and a missing row both come back as JSON null.
  if (!row || !*row) return nullptr;
  nlohmann::json out;
  for (auto column : {"algorithm", "fingerprint", "public_key", "created_at", "updated_at"}) {
    out[column] = *(**row).text(column);
  }
  return out;
}

TEST(ConnectSsh, AnswersSessionInfoAndAsksAboutAnUnknownKey) {
  SshTestEnv env;
  auto host_id = env.add_password_host();
  auto answer = env.harness().invoke("connect_ssh", {{"hostId", host_id}});
  ASSERT_TRUE(answer) << answer.error();
  auto info = nlohmann::json::parse(answer->text);
  const std::string id = info["id"];
  // The raw text is compared, not the parsed object, so the order of the fields is checked along
  // with their values.
  EXPECT_EQ(answer->text, "{\"id\":\"" + id + "\",\"host_id\":\"" + host_id +
                              "\",\"hostname\":\"127.0.0.1\",\"name\":\"test server\","
                              "\"status\":\"connecting\",\"require_biometrics\":false,"
                              "\"tunnel_type\":\"none\"}");
  // At least one status must have arrived before front() is used below, since the list may still
  // be empty when the command answers.
  ASSERT_TRUE(env.wait_status(id, "connecting"));
  EXPECT_EQ(env.statuses(id).front()["status"], "connecting");

  auto question = env.answer_host_key(true);
  ASSERT_TRUE(question);
  EXPECT_EQ((*question)["session_id"], id);
  EXPECT_EQ((*question)["host"], env.server().host_key_id());
  EXPECT_EQ((*question)["algorithm"], "ssh-ed25519");
  // The expected value is worked out by ssh-keygen from the server's key file, independently of
  // the code under test.
  EXPECT_EQ((*question)["fingerprint"], fingerprint_of_server(env.server()));
  EXPECT_EQ((*question)["status"], "unknown");
  // An unknown host has no stored key to compare with, so there is no expected fingerprint, unlike
  // in a mismatch.
  EXPECT_TRUE((*question)["expected_fingerprint"].is_null());
  ASSERT_TRUE(env.wait_status(id, "connected"));

  auto stored = known_host_row(env, env.server().host_key_id());
  ASSERT_FALSE(stored.is_null());
  EXPECT_EQ(stored["public_key"], env.server().host_public_key());
  EXPECT_EQ(stored["fingerprint"], (*question)["fingerprint"]);
  env.disconnect(id);

  // A known key is accepted without a question and its row is left as it was.
  auto again = env.connect(host_id);
  ASSERT_TRUE(env.wait_status(again, "connected"));
  EXPECT_EQ(known_host_row(env, env.server().host_key_id()), stored);
  // Goes through the events since the start, so the first session's question is among them; one
  // carrying any other session's id means that the known key was asked about again.
  for (const auto& e : env.harness().events().all()) {
    if (e.name == "ssh-host-key-verify") {
      EXPECT_EQ(nlohmann::json::parse(e.payload)["session_id"], id);
    }
  }
  env.disconnect(again);
}

// The page learns the session's id before any of its events, so none of them can come for a
// session it does not know yet.
TEST(ConnectSsh, TheAnswerComesBeforeTheSessionsFirstEvent) {
  std::mutex m;
  std::vector<std::string> seen;  // "answer" and the names of the views' events, in order
  HarnessOptions options;
  // The order is noted by the view callback below instead, which writes to the same list as the
  // responder.
  options.record_events = false;
  options.view = [&](const shell::ViewEvent& e) {
    // Events and the answer may come on different threads, so each access to the list takes the
    // lock.
    std::lock_guard lk(m);
    seen.push_back(e.name);
  };
  SshTestEnv env({}, fast_timings(), options);
  // With the key trusted beforehand no host-key question comes up, so the session can go on
  // without an answer.
  env.trust_server_key();
  std::promise<CommandResult> answer;
  // The call is handed to the app directly with a responder of its own, which can note the answer
  // at the moment it is given. Noting it after a waiting call had returned would be too late to
  // prove the order.
  env.harness().app().handle_call(Call{"connect_ssh",
                                       nlohmann::json{{"hostId", env.add_password_host()}},
                                       Responder([&](CommandResult r) {
                                         {
                                           std::lock_guard lk(m);
                                           seen.push_back("answer");
                                         }
                                         // Set after "answer" is in the list and the lock is
                                         // released, so the test thread finds the entry there when
                                         // it wakes.
                                         answer.set_value(std::move(r));
                                       })});
  auto info = answer.get_future().get();
  ASSERT_TRUE(info) << info.error();
  const std::string id = nlohmann::json::parse(info->text)["id"];
  // Bounded only by a session that never reports; the first status follows the answer.
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline;) {
    {
      std::lock_guard lk(m);
      // One entry is the answer itself, so a second means that at least one event has come.
      if (seen.size() > 1) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Copied under the lock, because the session keeps sending events while the order is examined.
  const std::vector<std::string> order = [&] {
    std::lock_guard lk(m);
    return seen;
  }();
  // Disconnected before the assertions, as a failing ASSERT would return and skip it.
  env.disconnect(id);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "answer");
  EXPECT_EQ(order[1], "ssh-status:" + id);
}

TEST(ConnectSsh, ChangedKeyIsAMismatchThatRefusalEndsAndTrustReplaces) {
  SshTestEnv env;
  auto host_id = env.add_password_host();
  env.trust_server_key();
  // Kept to show later that a refusal leaves the row untouched and that trust updates it without
  // resetting created_at.
  auto before = known_host_row(env, env.server().host_key_id());
  env.server().change_host_key();

  auto refused = env.connect(host_id);
  auto question = env.answer_host_key(false);
  ASSERT_TRUE(question);
  EXPECT_EQ((*question)["status"], "mismatch");
  // This is the fingerprint text already in the known_hosts row, passed on as stored and not
  // computed again from a key.
  EXPECT_EQ((*question)["expected_fingerprint"], "preset");
  auto end = env.wait_status(refused, "disconnected");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["error"], "Failed to connect: Unknown server key");
  // The two are "connecting" and "disconnected"; a retry would have added more.
  EXPECT_EQ(env.statuses(refused).size(), 2u) << "a refused key is not retried";
  EXPECT_EQ(known_host_row(env, env.server().host_key_id()), before);

  auto trusted = env.connect(host_id);
  ASSERT_TRUE(env.answer_host_key(true));
  ASSERT_TRUE(env.wait_status(trusted, "connected"));
  auto after = known_host_row(env, env.server().host_key_id());
  EXPECT_EQ(after["public_key"], env.server().host_public_key());
  // The row is updated in place: the new key takes over while the time of first trust stays.
  EXPECT_EQ(after["created_at"], before["created_at"]);
  EXPECT_NE(after["updated_at"], before["updated_at"]);
  env.disconnect(trusted);
}

// Looks into the backend's own state, since a question that is still open sends no further event
// to tell by.
std::size_t pending_questions(SshTestEnv& env) {
  return env.harness().state().pending_host_keys.lock()->size();
}

// Returns the payloads in the order they were sent, so callers can check both their number and
// their exact text.
std::vector<std::string> payloads_named(SshTestEnv& env, const std::string& name) {
  std::vector<std::string> payloads;
  for (const auto& e : env.harness().events().all()) {
    if (e.name == name) payloads.push_back(e.payload);
  }
  return payloads;
}

// Polls for up to five seconds, so the test does not rely on the row being there the moment the
// answering command returns.
bool wait_known_host(SshTestEnv& env) {
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    if (!known_host_row(env, env.server().host_key_id()).is_null()) return true;
  }
  return false;
}

// The question is part of the attempt's time: when that runs out first, the session ends
// with the time-out at once, and the question stays open; a later trust still stores the
// key, so the next connect asks nothing.
TEST(ConnectSsh, AQuestionOpenPastTheConnectLimitStaysOpenAndALaterTrustStoresTheKey) {
  auto timings = fast_timings();
  // Long enough for the question to come up, yet short enough that the attempt runs out while
  // nobody answers.
  timings.connect_timeout = 3s;
  SshTestEnv env({}, timings);
  auto host_id = env.add_password_host();
  auto id = env.connect(host_id);
  auto asked = env.harness().events().wait_for_name("ssh-host-key-verify", 5s);
  ASSERT_TRUE(asked);
  auto end = env.wait_status(id, "disconnected");
  ASSERT_TRUE(end);
  // The message is the same text although this test sets the limit to 3 seconds.
  EXPECT_EQ((*end)["error"], "Connection timeout after 15 seconds");
  EXPECT_EQ(env.statuses(id).size(), 2u) << "a time-out is not retried";
  // The session is over, but its question must still be there, or the late answer below would have
  // nothing to act on.
  EXPECT_EQ(pending_questions(env), 1u);
  EXPECT_TRUE(known_host_row(env, env.server().host_key_id()).is_null());

  // The id is taken from the event recorded earlier, as the question is not sent a second time.
  const std::string request_id = nlohmann::json::parse(asked->payload)["request_id"];
  EXPECT_EQ(env.harness().call_ok("respond_host_key_verification",
                                  {{"requestId", request_id}, {"trust", true}}),
            nullptr);
  EXPECT_TRUE(wait_known_host(env));
  EXPECT_EQ(pending_questions(env), 0u);
  auto again = env.connect(host_id);
  EXPECT_TRUE(env.wait_status(again, "connected"));
  // Counts over both connections: the one question is the first session's, so the second found the
  // stored key.
  EXPECT_EQ(payloads_named(env, "ssh-host-key-verify").size(), 1u);
  EXPECT_TRUE(payloads_named(env, "ssh-host-key-withdrawn").empty());
  env.disconnect(again);
  env.disconnect(id);
}

// A question nobody answers within its own limit refuses the key; it is not withdrawn, and a
// late answer changes nothing.
TEST(ConnectSsh, AQuestionUnansweredWithinItsLimitRefusesTheKey) {
  auto timings = fast_timings();
  // Here the question's own limit runs out, not the attempt's, so the session ends with a refused
  // key and not with a time-out.
  timings.host_key_answer_timeout = 1500ms;
  SshTestEnv env({}, timings);
  auto id = env.connect(env.add_password_host());
  auto asked = env.harness().events().wait_for_name("ssh-host-key-verify", 5s);
  ASSERT_TRUE(asked);
  auto end = env.wait_status(id, "disconnected");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["error"], "Failed to connect: Unknown server key");
  EXPECT_EQ(env.statuses(id).size(), 2u) << "a refused key is not asked again";
  // The opposite of a connect time-out: the question is closed along with the refusal, so the
  // trust sent below finds nothing to answer.
  EXPECT_EQ(pending_questions(env), 0u);
  const std::string request_id = nlohmann::json::parse(asked->payload)["request_id"];
  env.harness().call_ok("respond_host_key_verification",
                        {{"requestId", request_id}, {"trust", true}});
  // That nothing gets stored cannot be polled for, so a short fixed wait gives a wrongly accepted
  // answer time to reach the database.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(known_host_row(env, env.server().host_key_id()).is_null());
  EXPECT_TRUE(payloads_named(env, "ssh-host-key-withdrawn").empty());
  env.disconnect(id);
}

// The person's close withdraws the session's open question, while the attempt waits on it
// and after the attempt has timed out: the page is told once, and a late answer stores
// nothing.
TEST(ConnectSsh, ClosingTheSessionWithdrawsItsQuestion) {
  for (const bool after_time_out : {false, true}) {
    SCOPED_TRACE(after_time_out ? "after the attempt timed out" : "while the attempt waits");
    auto timings = fast_timings();
    // The first round keeps the usual limit so that the attempt is still waiting at the close; the
    // second shortens it so that the attempt is already over.
    if (after_time_out) timings.connect_timeout = 3s;
    SshTestEnv env({}, timings);
    auto id = env.connect(env.add_password_host());
    auto asked = env.harness().events().wait_for_name("ssh-host-key-verify", 5s);
    ASSERT_TRUE(asked);
    if (after_time_out) {
      // Without this wait the close could come before the time-out, and the second round would
      // repeat the first.
      ASSERT_TRUE(env.wait_status(id, "disconnected"));
    }
    env.disconnect(id);
    const std::string request_id = nlohmann::json::parse(asked->payload)["request_id"];
    ASSERT_TRUE(env.harness().events().wait_for_name("ssh-host-key-withdrawn", 5s));
    // Comparing the whole list checks both the id and that there was a single withdrawal.
    EXPECT_EQ(payloads_named(env, "ssh-host-key-withdrawn"),
              std::vector<std::string>{"{\"request_id\":\"" + request_id + "\"}"});
    EXPECT_EQ(pending_questions(env), 0u);
    env.harness().call_ok("respond_host_key_verification",
                          {{"requestId", request_id}, {"trust", true}});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(known_host_row(env, env.server().host_key_id()).is_null());
    // The close must also end the connection that was held up by the question, not just remove the
    // session from the list.
    EXPECT_TRUE(env.wait_no_server_sessions());
  }
}

TEST(ConnectSsh, AnswersForUnknownQuestionsAreIgnored) {
  BackendHarness h;
  // Asked twice so that the first answer is seen to leave nothing behind that changes the second.
  for (int i = 0; i < 2; ++i) {
    auto r = h.invoke("respond_host_key_verification", {{"requestId", "nope"}, {"trust", true}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "null");
  }
}

// A host row that must be turned down, with the exact error text that the command gives for it.
struct RefusedConnect {
  const char* name;
  HostRow row;
  const char* error;
};

TEST(ConnectSsh, RefusedBeforeAnySessionExists) {
  SshTestEnv env;
  HostRow too_big;
  too_big.port = 70000;
  HostRow negative;
  negative.port = -22;
  HostRow biometric;
  biometric.require_biometrics = true;
  // The rows are stored without complaint and refused at connect time, so the checks cover values
  // that are already in the database.
  const RefusedConnect cases[] = {
      {"port above 65535", too_big, "Invalid port 70000: must be between 1 and 65535"},
      {"negative port", negative, "Invalid port -22: must be between 1 and 65535"},
      {"biometrics", biometric, "Biometric verification required before connecting to this host"},
  };
  for (const auto& c : cases) {
    auto r = env.harness().invoke("connect_ssh", {{"hostId", env.add_host(c.row)}});
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  auto missing = env.harness().invoke("connect_ssh", {{"hostId", "no-such-host"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Host not found: no rows returned by a query that expected to return at least one "
            "row");
  // Refusal comes before a session is registered, so there is nothing for the page to disconnect.
  EXPECT_TRUE(env.harness().state().sessions.lock()->empty());
  for (const auto& e : env.harness().events().all()) {
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // "ssh-" prefix and a name with it further on would pass.
    EXPECT_NE(e.name.rfind("ssh-", 0), 0u) << "an event was sent: " << e.name;
  }

  // Done last because it takes away the database that the cases above need.
  env.harness().call_ok("clear_user_session");
  auto no_db = env.harness().invoke("connect_ssh", {{"hostId", "x"}});
  ASSERT_FALSE(no_db);
  EXPECT_EQ(no_db.error(), "Database not initialized. Please log in.");
}

TEST(ConnectSsh, BiometricGateTakesTheStoredTime) {
  SshTestEnv env;
  HostRow row;
  row.require_biometrics = true;
  auto host_id = env.add_host(row);
  env.trust_server_key();
  // A reference to the backend's slot, so the test can set the time of the last authentication
  // itself and see whether connecting uses it up.
  auto& slot = env.harness().state().last_biometric_auth;
  *slot.lock() = std::chrono::steady_clock::now() - 31s;
  // A time 31 seconds old is too old, while one of 1 second is accepted below, so the limit lies
  // between them.
  EXPECT_FALSE(env.harness().invoke("connect_ssh", {{"hostId", host_id}}));
  // The time is cleared even when it was too old to be accepted.
  EXPECT_FALSE(slot.lock()->has_value());

  *slot.lock() = std::chrono::steady_clock::now() - 1s;
  auto id = env.connect(host_id);
  EXPECT_FALSE(id.empty());
  // A successful connect uses the time up as well, so one authentication does not serve for a
  // second connect.
  EXPECT_FALSE(slot.lock()->has_value());
  env.disconnect(id);

  auto desktop = env.harness().invoke("authenticate_biometrics_desktop", {{"reason", "Unlock"}});
  ASSERT_FALSE(desktop);
  EXPECT_EQ(desktop.error(), "Desktop biometric authentication is only supported on macOS.");
  // The failed desktop authentication must not have set a time, so the gate stays shut.
  EXPECT_FALSE(env.harness().invoke("connect_ssh", {{"hostId", host_id}}));
}

TEST(ConnectSsh, SoftDeletedHostConnects) {
  SshTestEnv env;
  HostRow row;
  // The mark does not stop a connect by id: the row is still found and used.
  row.deleted = true;
  auto host_id = env.add_host(row);
  (void)env.harness().memory_secrets().set_secret("tarvix", host_id, SshdServer::password());
  env.trust_server_key();
  auto id = env.connect(host_id);
  EXPECT_TRUE(env.wait_status(id, "connected"));
  env.disconnect(id);
}

TEST(ConnectSsh, FailedSessionStaysUntilDisconnectedAndLeavesNoConnection) {
  SshTestEnv env;
  // Added without a password of its own; the wrong one is then stored under the host's id, where
  // the connect looks for it.
  auto host_id = env.add_host();
  (void)env.harness().memory_secrets().set_secret("tarvix", host_id, "wrong password");
  env.trust_server_key();
  auto id = env.connect(host_id);
  auto end = env.wait_status(id, "disconnected");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["error"], "SSH authentication failed");
  EXPECT_EQ(env.statuses(id).size(), 2u) << "a refused password is not retried";
  // The session stays in the list, but its connection to the server must already be closed.
  EXPECT_TRUE(env.wait_no_server_sessions());

  // Still listed, but its task has ended.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Starts as a success so that the loop runs at least once; the first failed keystroke ends it.
  CommandResult keystroke = json_null();
  while (keystroke && std::chrono::steady_clock::now() < deadline) {
    keystroke = env.harness().invoke("send_terminal_input", {{"sessionId", id}, {"data", {1}}});
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(keystroke);
  EXPECT_EQ(keystroke.error(), "channel closed");
  // The error differs from the "Session not found" of an unlisted id, because this session is
  // still in the list.
  auto command = env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", "id"}});
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error(), "channel closed");
  env.disconnect(id);
  EXPECT_EQ(env.statuses(id).back()["status"], "disconnected");
  // The disconnect is what removes a failed session; its end alone does not.
  EXPECT_TRUE(env.harness().state().sessions.lock()->empty());
}

TEST(ConnectSsh, UnreachablePortEndsAfterOneAttempt) {
  SshTestEnv env;
  HostRow row;
  // A port with no listener refuses at once, before any key is exchanged, so neither trust nor a
  // password is set up here.
  row.port = free_local_port();
  auto id = env.connect(env.add_host(row));
  auto end = env.wait_status(id, "disconnected");
  ASSERT_TRUE(end);
  // 111 is the number for a refused connection on Linux, so the expected text is tied to that
  // platform.
  EXPECT_EQ((*end)["error"], "Failed to connect: Connection refused (os error 111)");
  EXPECT_EQ(env.statuses(id).size(), 2u);
  env.disconnect(id);
}

TEST(ConnectSsh, CommandsForASessionThatDoesNotExist) {
  BackendHarness h;
  const nlohmann::json id = "00000000-0000-4000-8000-000000000000";
  // Input, resizing and disconnecting are accepted silently for an unknown id, so a late call from
  // the page after a session has gone is no error. Running a command is different: its caller
  // waits for a result, so it fails.
  EXPECT_EQ(h.call_ok("send_terminal_input", {{"sessionId", id}, {"data", {104, 105}}}), nullptr);
  EXPECT_EQ(
      h.call_ok("send_terminal_input", {{"sessionId", id}, {"data", nlohmann::json::array()}}),
      nullptr);
  EXPECT_EQ(h.call_ok("resize_terminal", {{"sessionId", id}, {"cols", 0}, {"rows", 0}}), nullptr);
  auto command = h.invoke("exec_ssh_command", {{"sessionId", id}, {"command", "id"}});
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error(), "Session not found");
  EXPECT_EQ(h.call_ok("disconnect_ssh", {{"sessionId", id}}), nullptr);
  // None of these calls may send an event, as there is no session for it to belong to.
  EXPECT_TRUE(h.events().all().empty());
}

}  // namespace
}  // namespace tarvix::testing
