// Logging in by each method, and the errors that end or retry a session.
#include <gtest/gtest.h>

#include <functional>

#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

constexpr const char* kStoredPassphrase = "correct horse battery";

// Sets the user and the method only. Cases that pass the result on unchanged therefore test a
// login whose password or key is absent.
ssh::SshCredentials login(std::string auth_type) {
  ssh::SshCredentials c;
  c.username = SshdServer::user();
  c.auth_type = std::move(auth_type);
  return c;
}

ssh::SshCredentials key_text(const TestKey& key, std::optional<std::string> passphrase) {
  auto c = login("key");
  c.private_key = key.private_text;
  c.passphrase = std::move(passphrase);
  return c;
}

// The credentials come from a function because making them may need the running server, to create
// a key or authorize it. It is called just before the case's session starts.
struct AuthCase {
  const char* name;
  std::function<ssh::SshCredentials(SshdServer&)> credentials;
  // Empty: the session connects.
  std::string final_error = "";
  // Read only when an error is expected. A login that ends at once gives 2; one that goes through
  // the five retries gives 7, five more.
  std::size_t statuses = 2;  // events until the final one
};

TEST(SessionAuth, EachMethodConnectsOrEndsWithItsError) {
  SshTestEnv env;
  env.trust_server_key();
  // Authorizes the key before the login uses it. In the cases with a wrong or absent passphrase
  // the server would accept the key, so the expected error can only come from reading it on this
  // side. The refused-key case calls make_key alone for the opposite reason.
  auto authorized = [](SshdServer& s, const std::string& type, const std::string& phrase,
                       KeyFormat format) {
    auto key = s.make_key(type, phrase, format);
    s.authorize_key(key.public_line);
    return key;
  };
  // Begins the final error of a session that was tried again. Errors expected without it, such as
  // a refused login, must end the session on the first attempt.
  const std::string retried = "Failed after 5 retries: ";
  const AuthCase cases[] = {
      {"password",
       [](SshdServer&) {
         auto c = login("password");
         c.password = SshdServer::password();
         return c;
       }},
      {"OpenSSH key with passphrase",
       [&](SshdServer& s) {
         return key_text(authorized(s, "ed25519", kStoredPassphrase, KeyFormat::OpenSsh),
                         kStoredPassphrase);
       }},
      {"OpenSSH key without passphrase",
       [&](SshdServer& s) {
         return key_text(authorized(s, "ecdsa", "", KeyFormat::OpenSsh), std::nullopt);
       }},
      {"PKCS#8 RSA key with passphrase",
       [&](SshdServer& s) {
         return key_text(authorized(s, "rsa", kStoredPassphrase, KeyFormat::Pkcs8),
                         kStoredPassphrase);
       }},
      {"key file with passphrase",
       [&](SshdServer& s) {
         auto c = login("key");
         // Only the path is handed over and private_key stays unset, so the session has to load
         // the key from the file itself.
         c.key_path = authorized(s, "ed25519", kStoredPassphrase, KeyFormat::OpenSsh).private_path;
         c.passphrase = kStoredPassphrase;
         return c;
       }},
      {"wrong password",
       [](SshdServer&) {
         auto c = login("password");
         c.password = "not the password";
         return c;
       },
       "SSH authentication failed"},
      {"no stored password", [](SshdServer&) { return login("password"); },
       "SSH authentication failed"},
      {"key the server refuses", [](SshdServer& s) { return key_text(s.make_key(), std::nullopt); },
       "SSH authentication failed"},
      {"agent", [](SshdServer&) { return login("agent"); },
       "SSH agent authentication not yet supported"},
      {"not-the-passphrase-42",
       [&](SshdServer& s) {
         return key_text(authorized(s, "ed25519", kStoredPassphrase, KeyFormat::OpenSsh),
                         "not-the-passphrase-42");
       },
       retried + "Not yet authenticated", 7},
      {"key text without its line breaks",
       [&](SshdServer& s) {
         auto c = key_text(authorized(s, "ed25519", "", KeyFormat::OpenSsh), std::nullopt);
         // The server knows this key and it needs no passphrase, so the lost line breaks are all
         // that can make the login fail.
         std::erase(*c.private_key, '\n');
         return c;
       },
       retried + "Not yet authenticated", 7},
      {"protected key text without a passphrase",
       [&](SshdServer& s) {
         return key_text(authorized(s, "ecdsa", kStoredPassphrase, KeyFormat::OpenSsh),
                         std::nullopt);
       },
       retried + "Not yet authenticated", 7},
      {"neither key text nor key file", [](SshdServer&) { return login("key"); },
       retried + "Not yet authenticated", 7},
      {"missing key file",
       [](SshdServer& s) {
         auto c = login("key");
         c.key_path = (s.dir() / "no-such-key").string();
         return c;
       },
       retried + "Not yet authenticated", 7},
      {"auth type in another case", [](SshdServer&) { return login("Password"); },
       retried + "Unknown auth type: Password", 7},
      // The phrases are looked for in the whole text, the host's setting included.
      {"auth type holding a phrase", [](SshdServer&) { return login("Host Key"); },
       "Unknown auth type: Host Key"},
  };

  // What must not turn up in the output or the events. The loop below adds a piece of each key
  // text it hands to a session.
  std::vector<std::string> secrets{SshdServer::password(), kStoredPassphrase,
                                   "not-the-passphrase-42", "not the password"};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    auto credentials = c.credentials(env.server());
    if (credentials.private_key) {
      // A line from the middle of the key's body.
      auto body = credentials.private_key->substr(credentials.private_key->find('\n') + 1, 60);
      secrets.push_back(body);
    }
    // The credentials are moved away here, so the piece of the key has to be copied before this.
    auto id = env.start_direct(std::move(credentials));
    if (c.final_error.empty()) {
      EXPECT_TRUE(env.wait_status(id, "connected")) << c.name;
    } else {
      // Waiting for the full count keeps an event from an earlier attempt from being taken for the
      // final one.
      auto end = env.wait_statuses(id, c.statuses);
      ASSERT_TRUE(end) << c.name;
      EXPECT_EQ((*end)["status"], "disconnected") << c.name;
      EXPECT_EQ((*end)["error"], c.final_error) << c.name;
      EXPECT_TRUE(env.wait_no_server_sessions()) << c.name << ": a connection was left open";
    }
    // Also closes the sessions that connected. One left open would keep the server from reaching
    // zero sessions, which the failing cases after it wait for.
    env.disconnect(id);
  }
  // Ends both captures before the checks below, so that their own failure messages reach the real
  // output.
  const std::string printed =
      ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // Shows that the capture caught the session's log, from the keys that could not be decoded.
  // Without this, an empty capture would pass the search for secrets.
  EXPECT_NE(printed.find("[SSH] Failed to decode key from memory: "), std::string::npos);
  std::string events;
  // Joins the payloads of all events, from every case, so one search per secret covers them all.
  for (const auto& e : env.harness().events().all()) events += e.payload;
  for (const auto& secret : secrets) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << "printed a secret: " << secret;
    EXPECT_EQ(events.find(secret), std::string::npos) << "sent a secret: " << secret;
  }
}

}  // namespace
}  // namespace tarvix::testing
