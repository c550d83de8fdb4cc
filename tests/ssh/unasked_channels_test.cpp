// A server that opens channels the program never asked for (x11, forwarded-tcpip,
// auth-agent@openssh.com) while a session runs: each is refused at once with an open failure,
// and the session goes on.
#include "ssh/unasked_channels.h"

#include <gtest/gtest.h>

#include "support/server_double.h"
#include "support/ssh_test_env.h"
#include "support/sshd_server.h"

namespace tarvix::testing {
namespace {

TEST(UnaskedChannels, EveryChannelTheServerOpensIsRefusedAndTheSessionGoesOn) {
  SshTestEnv env;
  TempDir keys;
  run_program(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (keys.path() / "ed25519").string()});
  const std::uint16_t port = free_local_port();
  auto server = start_server_double("channel_opening_ssh_server",
                                    {std::to_string(port), (keys.path() / "ed25519").string()});
  auto host = add_trusted_double_host(env, port, keys.path() / "ed25519.pub");
  ASSERT_TRUE(host) << host.error();
  const std::string id = env.connect(*host);
  ASSERT_TRUE(env.wait_status(id, "connected"));

  env.type(id, "open-channels-now\n");
  // The server gives each opening 5 s for its answer before it calls it unanswered.
  ASSERT_TRUE(env.wait_output(id, "opened-all", std::chrono::seconds(30))) << env.output(id);
  const std::string output = env.output(id);
  for (const char* type : {"x11", "forwarded-tcpip", "auth-agent@openssh.com"}) {
    EXPECT_NE(output.find(std::string(type) + " refused"), std::string::npos)
        << type << " was not refused:\n"
        << output;
  }
  env.type(id, "still-here\n");
  EXPECT_TRUE(env.wait_output(id, "still-here"));
}

}  // namespace
}  // namespace tarvix::testing
