// The retry policy: which errors end a session, how failed attempts are retried, and a
// shell that ends at once.
#include "ssh/supervisor.h"

#include <gtest/gtest.h>

#include "fixtures/dropping_proxy.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

TEST(Supervisor, FinalErrorsAreTheOnesARetryCannotCure) {
  const std::pair<const char*, bool> cases[] = {
      {"SSH authentication failed", true},
      {"SSH agent authentication not yet supported", true},
      {"Connection timeout after 15 seconds", true},
      {"Failed to connect: Unknown server key", true},
      {"Failed to connect: Connection refused (os error 111)", true},
      {"Failed to connect: No route to host (os error 113)", true},
      {"PERMISSION DENIED", true},
      {"bad Host Key", true},
      {"Not yet authenticated", false},
      {"Unknown auth type: Password", false},
      {"Failed to resolve hostname", false},
      {"Remote shell closed within 5 seconds of connecting", false},
  };
  for (const auto& [error, final] : cases) EXPECT_EQ(ssh::is_final_error(error), final) << error;
}

TEST(Supervisor, DroppedConnectionsAreTriedSixTimes) {
  SshTestEnv env;
  DroppingProxy proxy(-1, env.server().port());
  auto id = env.start_direct(password_login(), proxy.port());
  auto end = env.wait_statuses(id, 7);
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["status"], "disconnected");
  EXPECT_EQ(
      (*end)["error"].get<std::string>().rfind("Failed after 5 retries: Failed to connect: ", 0),
      0u)
      << *end;
  auto all = env.statuses(id);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(all[i]["status"], "connecting");
  EXPECT_EQ(proxy.accepted(), 6);
  env.disconnect(id);
}

TEST(Supervisor, ASessionThatGetsThroughAfterDropsConnects) {
  SshTestEnv env;
  DroppingProxy proxy(2, env.server().port());
  env.trust_server_key("127.0.0.1:" + std::to_string(proxy.port()));
  auto id = env.start_direct(password_login(), proxy.port());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  auto all = env.statuses(id);
  ASSERT_EQ(all.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i]["status"], "connecting");
  env.disconnect(id);
}

TEST(Supervisor, AShellThatExitsAtOnceCountsAsAFailedAttempt) {
  SshdOptions quick;
  quick.shell_exits_at_once = true;
  SshTestEnv env(quick);
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  auto end = env.wait_statuses(id, 13, 60s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, nlohmann::json({{"session_id", id},
                                  {"status", "disconnected"},
                                  {"error",
                                   "Failed after 5 retries: Remote shell closed within 5 seconds "
                                   "of connecting"}}));
  auto all = env.statuses(id);
  std::size_t connected = 0;
  for (const auto& s : all) connected += s["status"] == "connected";
  EXPECT_EQ(connected, 6u);
  env.disconnect(id);
}

TEST(Supervisor, AShellThatEndsLaterIsReconnectedAtOnce) {
  SshdOptions quick;
  quick.shell_exits_at_once = true;
  auto timings = fast_timings();
  timings.quick_shell_exit = 0ms;
  SshTestEnv env(quick, timings);
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected", 3));
  // Read before the close: a close during a reconnect may report in either order.
  auto all = env.statuses(id);
  env.disconnect(id);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i]["status"], "connected") << "a reconnect after a remote end reports nothing";
  }
}

}  // namespace
}  // namespace tarvix::testing
