// Which failed attempts a session retries: every source gives its error a kind where it
// arises, texts from outside by the phrases anywhere in the whole text after Unicode
// lower-casing (what libssh quotes of the server included), and the supervisor decides on
// the kind alone.
#include "ssh/error_kinds.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "fixtures/loopback_listener.h"
#include "runtime/os_error.h"
#include "ssh/auth.h"
#include "ssh/connect.h"
#include "ssh/hangup.h"
#include "ssh/supervisor.h"

namespace tarvix::testing {
namespace {

// The auth type goes in exactly as given, and its case matters: "Password" ends as "Unknown auth
// type: Password" in the table below. Key text and key path stay unset, so login_by("key") on its
// own is a key login with no key at all.
ssh::SshCredentials login_by(std::string auth_type) {
  ssh::SshCredentials c;
  c.username = "tester";
  c.auth_type = std::move(auth_type);
  return c;
}

// Authentication that fails before it speaks to a server.
Error authentication_error(const ssh::SshCredentials& credentials) {
  // The session is null, so a case belongs here only if its credentials fail before anything needs
  // a session. A login that would really talk to a server has to be tested another way.
  Status status = ssh::authenticate(nullptr, credentials);
  EXPECT_FALSE(status);
  return std::move(status).take_error();
}

// The text stands in the credentials where a key kept by the program would be. Text that is no key
// does not surface as a parse error: the caller gets the same "Not yet authenticated" as with no
// key.
Error stored_key_error(std::string key_text) {
  auto c = login_by("key");
  c.private_key = std::move(key_text);
  return authentication_error(c);
}

// Sets a path instead of key text. The table passes a path that does not exist, and the outcome is
// again "Not yet authenticated", so the file error does not reach the kind or the text.
Error key_file_error(std::string path) {
  auto c = login_by("key");
  c.key_path = std::move(path);
  return authentication_error(c);
}

// A connection to a loopback port that nothing listens on.
Error refused_connection_error() {
  std::uint16_t port = 0;
  // Listening first yields a port number that was free a moment ago, and closing the listener at
  // once leaves nobody to accept on it. The kernel then refuses the connection, which gives error
  // 111 in the table.
  close(listen_on_loopback(port, "closed port"));
  auto address = ssh::resolve_address("127.0.0.1", port);
  EXPECT_TRUE(address) << address.error();
  ssh::Hangup hangup;
  // Loopback refuses at once, so the ten seconds are just an upper bound that keeps a broken
  // connect from hanging the test. Nothing triggers the hangup, so it cannot be the cause of the
  // failure.
  auto connected = ssh::tcp_connect(
      *address, std::chrono::steady_clock::now() + std::chrono::seconds(10), hangup);
  EXPECT_FALSE(connected);
  return std::move(connected).take_error();
}

// Only the system's text is handed on, not the errno, so the kind comes from the wording.
// ETIMEDOUT shows it: its text reads "Connection timed out", which holds no known phrase, and the
// kind is Other although the code means a timeout. The numbers in the expected texts are those of
// Linux.
Error system_error(int code) {
  return ssh::outside_error("Failed to connect: ", os_error_text(code));
}

// Shares the prefix of system_error, so both take the same way to a kind. Rows that need another
// prefix, or none, call outside_error themselves.
Error libssh_text(std::string text) {
  return ssh::outside_error("Failed to connect: ", std::move(text));
}

// Each row is checked for three things: the full text, the kind, and whether a retry follows. In
// this table the rows of kind Other are retried and the rows of every other kind are not, so a
// text that newly matches a phrase also stops the retries.
TEST(ErrorKinds, EachSourceNamesTheKindThatDecidesTheRetry) {
  struct Case {
    const char* source;
    // Computed while the table is being built, so the refused connection is made before the loop
    // starts. A failed check inside one of the helpers is therefore reported without the row's
    // trace.
    Error error;
    const char* text;
    ErrorKind kind;
    // Written out for each row rather than derived from the kind, so a change in the retry rule
    // shows up here even when the kinds stay the same.
    bool retried;
  };
  // Where a text holds several phrases, their place in it does not decide. In "host key,no route
  // to host" the host key comes first, yet the kind is NoRouteToHost. Spelling counts to the
  // letter: "timeout@host-key" is TimedOut, and its hyphen keeps "host-key" from being the phrase
  // "host key". When adding a phrase, check the rows with more than one.
  const Case cases[] = {
      {"agent login", authentication_error(login_by("agent")),
       "SSH agent authentication not yet supported", ErrorKind::NotSupported, false},
      {"unknown method", authentication_error(login_by("Password")), "Unknown auth type: Password",
       ErrorKind::Other, true},
      {"auth type with a phrase", authentication_error(login_by("TIMEOUT")),
       "Unknown auth type: TIMEOUT", ErrorKind::TimedOut, false},
      {"stored key", stored_key_error("not a key"), "Not yet authenticated", ErrorKind::Other,
       true},
      {"no key", authentication_error(login_by("key")), "Not yet authenticated", ErrorKind::Other,
       true},
      {"key file", key_file_error("/nonexistent/id_ed25519"), "Not yet authenticated",
       ErrorKind::Other, true},
      {"tcp connect", refused_connection_error(),
       "Failed to connect: Connection refused (os error 111)", ErrorKind::ConnectionRefused, false},
      {"system", system_error(EHOSTUNREACH), "Failed to connect: No route to host (os error 113)",
       ErrorKind::NoRouteToHost, false},
      {"system", system_error(EACCES), "Failed to connect: Permission denied (os error 13)",
       ErrorKind::PermissionDenied, false},
      // "timed out" is not "timeout".
      {"system", system_error(ETIMEDOUT), "Failed to connect: Connection timed out (os error 110)",
       ErrorKind::Other, true},
      {"resolver",
       ssh::outside_error("Invalid address or resolution failed: failed to lookup address "
                          "information: ",
                          gai_strerror(EAI_NONAME)),
       "Invalid address or resolution failed: failed to lookup address information: Name or "
       "service not known",
       ErrorKind::Other, true},
      {"libssh", libssh_text("Timeout connecting to 10.0.0.1"),
       "Failed to connect: Timeout connecting to 10.0.0.1", ErrorKind::TimedOut, false},
      {"libssh", libssh_text("Socket error: PERMISSION DENIED"),
       "Failed to connect: Socket error: PERMISSION DENIED", ErrorKind::PermissionDenied, false},
      {"libssh", ssh::outside_error("", "bad Host Key"), "bad Host Key",
       ErrorKind::HostKeyNotTrusted, false},
      {"libssh", libssh_text("Socket error: disconnected"),
       "Failed to connect: Socket error: disconnected", ErrorKind::Other, true},
      {"libssh",
       libssh_text("kex error : no match for method server host key algo: server [ssh-rsa], "
                   "client [ssh-ed25519]"),
       "Failed to connect: kex error : no match for method server host key algo: server "
       "[ssh-rsa], client [ssh-ed25519]",
       ErrorKind::HostKeyNotTrusted, false},
      // What the server sent, quoted by libssh, is read too.
      {"server's method list",
       libssh_text("kex error : no match for method kex algos: server [timeout@host-key], "
                   "client [curve25519-sha256]"),
       "Failed to connect: kex error : no match for method kex algos: server "
       "[timeout@host-key], client [curve25519-sha256]",
       ErrorKind::TimedOut, false},
      {"server's disconnect",
       libssh_text("Received SSH_MSG_DISCONNECT: 2:Permission denied: unknown server key"),
       "Failed to connect: Received SSH_MSG_DISCONNECT: 2:Permission denied: unknown server key",
       ErrorKind::PermissionDenied, false},
      {"server's banner", libssh_text("Protocol mismatch: SSH-1.0-connection refused, timeout"),
       "Failed to connect: Protocol mismatch: SSH-1.0-connection refused, timeout",
       ErrorKind::ConnectionRefused, false},
      {"server's channel refusal",
       ssh::outside_error("",
                          "Channel opening failure: channel 0 error (1) authentication "
                          "failed"),
       "Channel opening failure: channel 0 error (1) authentication failed",
       ErrorKind::AuthenticationFailed, false},
      {"server's method list",
       ssh::outside_error("",
                          "Access denied for 'password'. Authentication that can continue: "
                          "host key,no route to host"),
       "Access denied for 'password'. Authentication that can continue: host key,no route to "
       "host",
       ErrorKind::NoRouteToHost, false},
      {"server's banner", libssh_text("No version of SSH protocol usable (banner: Host key)"),
       "Failed to connect: No version of SSH protocol usable (banner: Host key)",
       ErrorKind::HostKeyNotTrusted, false},
      {"server's words without a phrase",
       libssh_text("Received SSH_MSG_DISCONNECT: 11:Bye for now"),
       "Failed to connect: Received SSH_MSG_DISCONNECT: 11:Bye for now", ErrorKind::Other, true},
      // Lower-cased as Unicode: the Kelvin sign is a "k"; a dotted capital I is an "i" with
      // its dot, which no phrase holds; a phrase split by bytes that are not UTF-8 is none.
      {"server's banner",
       libssh_text("Protocol mismatch: HOST \xE2\x84\xAA"
                   "EY"),
       "Failed to connect: Protocol mismatch: HOST \xE2\x84\xAA"
       "EY",
       ErrorKind::HostKeyNotTrusted, false},
      {"server's banner", libssh_text("Protocol mismatch: \xC4\xB0NVALID KEY"),
       "Failed to connect: Protocol mismatch: \xC4\xB0NVALID KEY", ErrorKind::Other, true},
      {"server's banner", libssh_text("Protocol mismatch: TIME\xFFOUT"),
       "Failed to connect: Protocol mismatch: TIME\xFFOUT", ErrorKind::Other, true},
  };
  for (const auto& c : cases) {
    // Several rows share a source label, such as "libssh" or "server's banner", so the text is
    // added to tell which one failed.
    SCOPED_TRACE(std::string(c.source) + ": " + c.error.text);
    // The text must come through unchanged, case and invalid bytes included: lower-casing serves
    // the search alone, and "PERMISSION DENIED" is still shown in capitals.
    EXPECT_EQ(c.error.text, c.text);
    EXPECT_EQ(c.error.kind, c.kind);
    // Asks with the kind alone, as the supervisor does, so two errors of one kind cannot be
    // treated differently because of their texts.
    EXPECT_EQ(ssh::retry_can_cure(c.error.kind), c.retried);
  }
}

}  // namespace
}  // namespace tarvix::testing
