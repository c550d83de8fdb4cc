// Starting the SFTP subsystem on a session of the loopback OpenSSH server.
#include "ssh/sftp_subsystem.h"

#include <gtest/gtest.h>

#include "support/sftp_remote.h"

namespace tarvix::testing {
namespace {

TEST(SftpUnavailable, StartFailsOnAServerWithoutTheSubsystem) {
  SshdOptions options;
  options.sftp = false;
  SshdServer server(options);
  auto ssh = login(server);
  auto started = ssh::start_sftp(ssh.get());
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().empty());
}

}  // namespace
}  // namespace tarvix::testing
