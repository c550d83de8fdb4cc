// A server whose host key changes in a later key exchange. OpenSSH signs each exchange with
// the key of the algorithm agreed in it, so a client that prefers another algorithm at the
// re-key meets another key of the same server: what libssh then reports as the server's
// key, and what the watch makes of it. Then a session of the program with a server that
// swaps its key by itself.
#include "ssh/host_key_watch.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"
#include "support/server_double.h"
#include "support/sftp_remote.h"
#include "support/ssh_test_env.h"
#include "support/sshd_server.h"

namespace tarvix::testing {
namespace {

// Runs a command whose output passes the server's re-key limit, reading all of it.
void pass_the_rekey_limit(ssh_session session) {
  ssh::ChannelPtr channel(ssh_channel_new(session));
  ASSERT_EQ(ssh_channel_open_session(channel.get()), SSH_OK) << ssh_get_error(session);
  ASSERT_EQ(ssh_channel_request_exec(channel.get(), "head -c 2000000 /dev/zero"), SSH_OK);
  char buffer[65536];
  std::size_t total = 0;
  for (int n; (n = ssh_channel_read(channel.get(), buffer, sizeof buffer, 0)) > 0;) total += n;
  EXPECT_EQ(total, 2000000u);
  ssh_channel_close(channel.get());
}

std::size_t key_exchanges(const std::string& log) {
  std::size_t count = 0;
  for (auto at = log.find("SSH2_MSG_NEWKEYS received"); at != std::string::npos;
       at = log.find("SSH2_MSG_NEWKEYS received", at + 1)) {
    ++count;
  }
  return count;
}

TEST(HostKeyWatch, SeesAnotherKeyPresentedInALaterKeyExchange) {
  struct Case {
    const char* name;
    const char* host_keys_at_rekey;  // null: unchanged
    bool changed;
  };
  const Case cases[] = {
      {"the same key again", nullptr, false},
      {"the server's other key", "ecdsa-sha2-nistp256", true},
  };
  SshdOptions options;
  options.host_key_types = {"ed25519", "ecdsa"};
  options.debug_log = true;
  options.extra_config = {"RekeyLimit 256K"};
  SshdServer server(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSessionPtr session = login(server, "ssh-ed25519");
    ssh::HostKeyWatch watch(session.get());
    EXPECT_FALSE(watch.changed());
    const std::size_t before = key_exchanges(server.log());
    if (c.host_keys_at_rekey)
      ssh_options_set(session.get(), SSH_OPTIONS_HOSTKEYS, c.host_keys_at_rekey);
    pass_the_rekey_limit(session.get());
    EXPECT_GT(key_exchanges(server.log()), before) << "no re-key";
    // libssh accepted the exchange and reports its key as the server's.
    EXPECT_TRUE(ssh_is_connected(session.get()));
    EXPECT_EQ(watch.changed(), c.changed);
  }
}

// The key-swapping server double on a free port, listening once this returns.
platform::ChildProcess start_key_swapping_server(const TempDir& keys, std::uint16_t port) {
  for (const char* type : {"ed25519", "ecdsa"}) {
    run_program({"ssh-keygen", "-q", "-t", type, "-N", "", "-f", (keys.path() / type).string()});
  }
  return start_server_double(
      "key_swapping_ssh_server",
      {std::to_string(port), (keys.path() / "ed25519").string(), (keys.path() / "ecdsa").string()});
}

TEST(HostKeyWatch, ASessionWhoseServerSwapsItsKeyEndsWithoutRetrying) {
  SshTestEnv env;
  TempDir keys;
  const std::uint16_t port = free_local_port();
  auto server = start_key_swapping_server(keys, port);
  auto host = add_trusted_double_host(env, port, keys.path() / "ed25519.pub");
  ASSERT_TRUE(host) << host.error();
  const std::string id = env.connect(*host);
  ASSERT_TRUE(env.wait_status(id, "connected"));
  env.type(id, "echo ready\n");
  ASSERT_TRUE(env.wait_output(id, "ready"));

  env.type(id, "swap-keys-now\n");
  auto ended = env.wait_status(id, "disconnected");
  ASSERT_TRUE(ended) << "the session went on with the server's other key";
  EXPECT_EQ((*ended)["error"], ssh::kHostKeyChangedInSession);
  // No second attempt follows.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(env.statuses(id).size(), 3u);
}

}  // namespace
}  // namespace tarvix::testing
