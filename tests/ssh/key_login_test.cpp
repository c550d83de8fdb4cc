// Key logins through connect_ssh: the host's key from the key vault or from a key file,
// its secrets in a real Secret Service, against the loopback OpenSSH server.
#include <gtest/gtest.h>

#include <functional>

#include "platform/credential_entries.h"
#include "platform/secret_service_store.h"
#include "support/secret_service_fixture.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

// The end of the test searches the output and the events for both passphrases. They must differ
// from each other and from any text that may rightly appear there, case names included.
constexpr const char* kKeyPassphrase = "correct horse battery";
constexpr const char* kWrongPassphrase = "not-the-passphrase-42";

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The message counted below cannot overlap itself.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Leaves key id and key path unset. Used as it is with "key", it makes the host that has no key to
// log in with.
HostRow logging_in_by(const std::string& auth_type) {
  HostRow row;
  row.auth_type = auth_type;
  return row;
}

struct KeyLoginCase {
  const char* name;
  // Stores what the host needs; the host's id.
  std::function<std::string()> add_host;
  // Compared in full, so the number of retries named in the message is checked as well.
  std::string final_error = "";  // empty: the session connects
  // Read only for cases that fail. Two events mean the first attempt was final; each retry adds
  // one, so 7 stands for 5 retries, or 6 attempts.
  std::size_t statuses = 2;      // events up to the final one
};

TEST(KeyLogin, ThroughConnectSshWithSecretsInTheSecretService) {
  SecretServiceFixture keyring;
  auto started = keyring.start();
  ASSERT_TRUE(started) << started.error();
  // Made after the keyring has started and declared before the environment, which holds just a
  // plain pointer to it. The store must outlive the environment, and the reverse order of
  // destruction sees to that.
  auto secrets = platform::make_secret_service_store();
  HarnessOptions harness;
  harness.secrets = secrets.get();
  auto timings = fast_timings();
  // Long enough to measure: five retries must take at least one second, which the loop checks.
  timings.retry_delay = 200ms;
  SshTestEnv env({}, timings, harness);
  env.trust_server_key();

  // The server accepts every key made here, so a failing login with one of them is due to the
  // client's side, such as a passphrase that does not open the key.
  auto authorized = [&](const std::string& type, const std::string& passphrase) {
    auto key = env.server().make_key(type, passphrase);
    env.server().authorize_key(key.public_line);
    return key;
  };
  auto host_of_key = [&](const std::string& key_id) {
    HostRow row = logging_in_by("key");
    row.key_id = key_id;
    return env.add_host(row);
  };
  // A key of the vault, made as the key vault makes it.
  auto vault_key = [&](const TestKey& key, json passphrase) -> std::string {
    // The passphrase is passed as JSON so that a key without one can send null rather than an
    // empty string.
    json input = {{"name", "deploy key"},
                  {"username", nullptr},
                  {"private_key", key.private_text},
                  {"passphrase", passphrase}};
    return env.harness().call_ok("create_ssh_key", {{"data", input}})["id"];
  };
  auto vault_host = [&](const TestKey& key, json passphrase) {
    return host_of_key(vault_key(key, passphrase));
  };
  // Building the table runs none of the lambdas. Each stores its key and host when the loop
  // reaches it, and they hold references to the locals above.
  const KeyLoginCase cases[] = {
      {"vault key with a passphrase",
       [&] { return vault_host(authorized("ed25519", kKeyPassphrase), kKeyPassphrase); }},
      {"vault key without a passphrase",
       [&] { return vault_host(authorized("ecdsa", ""), nullptr); }},
      {"key file with the host's stored passphrase",
       [&] {
         auto key = authorized("ed25519", kKeyPassphrase);
         HostRow row = logging_in_by("key");
         row.key_path = key.private_path.string();
         auto id = env.add_host(row);
         // The account name is derived from the host's id, so the host has to be added first; the
         // passphrase must then be stored before the session connects.
         EXPECT_TRUE(secrets->set_secret("tarvix", platform::key_file_passphrase_account(id),
                                         kKeyPassphrase));
         return id;
       }},
      {"vault key with a wrong passphrase",
       [&] { return vault_host(authorized("ed25519", kKeyPassphrase), kWrongPassphrase); },
       "Failed after 5 retries: Not yet authenticated", 7},
      // As the vault form sends a pasted key: trimmed.
      {"vault key without its final line break",
       [&] {
         // The key is authorized before its text is cut. Only the private text changes, so the
         // server still knows the matching public key.
         TestKey key = authorized("rsa", kKeyPassphrase);
         while (key.private_text.back() == '\n') key.private_text.pop_back();
         return vault_host(key, kKeyPassphrase);
       }},
      {"key authentication without a key", [&] { return env.add_host(logging_in_by("key")); },
       "Failed after 5 retries: Not yet authenticated", 7},
      {"agent", [&] { return env.add_host(logging_in_by("agent")); },
       "SSH agent authentication not yet supported"},
  };

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto began = std::chrono::steady_clock::now();
    const std::string id = env.connect(c.add_host());
    ASSERT_FALSE(id.empty());
    if (c.final_error.empty()) {
      EXPECT_TRUE(env.wait_status(id, "connected"));
      // The typed line holds "$((6*7))" and not 42, so "key-42" can come only from a shell that
      // ran the command, not from the terminal's echo.
      env.type(id, "echo key-$((6*7))\n");
      EXPECT_TRUE(env.wait_output(id, "key-42"));
    } else {
      auto end = env.wait_statuses(id, c.statuses);
      ASSERT_TRUE(end);
      EXPECT_EQ((*end)["status"], "disconnected");
      EXPECT_EQ((*end)["error"], c.final_error);
      // Attempts after the first wait the retry delay: never a storm of logins.
      const auto retries = static_cast<int>(c.statuses) - 2;
      // With 7 statuses the bound is 5 times 200 ms, one second; for the agent case it is zero, as
      // nothing is retried.
      EXPECT_GE(std::chrono::steady_clock::now() - began, retries * timings.retry_delay);
    }
    env.disconnect(id);
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Once for each attempt of the key with the wrong passphrase.
  EXPECT_EQ(count_of(printed, "[SSH] Failed to decode key from memory: "), 6u) << printed;
  std::string events;
  for (const auto& e : env.harness().events().all()) events += e.payload;
  // Neither passphrase has a character that JSON escapes, so a plain search finds them in the
  // event payloads too.
  for (const char* secret : {kKeyPassphrase, kWrongPassphrase}) {
    EXPECT_EQ((printed + errors).find(secret), std::string::npos) << "printed " << secret;
    EXPECT_EQ(events.find(secret), std::string::npos) << "sent " << secret;
  }
  // Every session was disconnected in the loop; the server must see them all end, those of the
  // failed logins included.
  EXPECT_TRUE(env.wait_no_server_sessions());
}

}  // namespace
}  // namespace tarvix::testing
