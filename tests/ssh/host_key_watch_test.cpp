// A server whose host key changes in a later key exchange. OpenSSH signs each exchange with
// the key of the algorithm agreed in it, so a client that prefers another algorithm at the
// re-key meets another key of the same server: what libssh then reports as the server's
// key, and what the watch makes of it.
#include "ssh/host_key_watch.h"

#include <gtest/gtest.h>

#include "support/sftp_remote.h"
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

}  // namespace
}  // namespace tarvix::testing
