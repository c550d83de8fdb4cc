// The retry policy against servers on loopback: which failures end a session, how failed
// attempts are retried, and a shell that ends at once.
#include "ssh/supervisor.h"

#include <gtest/gtest.h>

#include "fixtures/canned_peer.h"
#include "fixtures/dropping_proxy.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// What libssh quotes of the server counts like its own words: a banner that names a cause a
// retry cannot cure ends the session after one attempt; one that names none is tried six
// times.
TEST(Supervisor, AServersOwnWordsAreReadForTheCause) {
  struct Case {
    const char* banner;
    std::size_t statuses;
    int attempts;
    const char* error;
  };
  const Case cases[] = {
      {"SSH-1.0-Permission DENIED\r\n", 2, 1,
       "Failed to connect: No version of SSH protocol usable (banner: SSH-1.0-Permission "
       "DENIED)"},
      {"SSH-1.0-go away\r\n", 7, 6,
       "Failed after 5 retries: Failed to connect: No version of SSH protocol usable (banner: "
       "SSH-1.0-go away)"},
  };
  SshTestEnv env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banner);
    CannedPeer peer(c.banner);
    auto id = env.start_direct(password_login(), peer.port());
    auto end = env.wait_statuses(id, c.statuses);
    ASSERT_TRUE(end) << nlohmann::json(env.statuses(id));
    EXPECT_EQ(*end,
              nlohmann::json({{"session_id", id}, {"status", "disconnected"}, {"error", c.error}}));
    EXPECT_EQ(peer.accepted(), c.attempts);
    env.disconnect(id);
  }
}

// A server that answers nothing runs out the attempt's time, which no retry cures.
TEST(Supervisor, AServerThatSaysNothingEndsTheSessionAfterOneAttempt) {
  ssh::Timings timings = fast_timings();
  timings.connect_timeout = 1s;
  SshTestEnv env({}, timings);
  CannedPeer silent("");
  auto id = env.start_direct(password_login(), silent.port());
  auto end = env.wait_status(id, "disconnected");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["error"], "Connection timeout after 15 seconds");
  EXPECT_EQ(env.statuses(id).size(), 2u);
  EXPECT_EQ(silent.accepted(), 1);
  env.disconnect(id);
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

// A shell that ends as soon as it opens is reconnected at once, again and again: no
// "connecting", no delay, a new "connected" each time, until the user closes the session.
TEST(Supervisor, AShellThatEndsAtOnceIsReconnectedAgainAndAgain) {
  SshdOptions quick;
  quick.shell_exits_at_once = true;
  auto timings = fast_timings();
  // A delay before a retry would show as a "connecting" in the list; make it long as well.
  timings.retry_delay = 30s;
  SshTestEnv env(quick, timings);
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected", 8, 60s));
  // Read before the close: a close during a reconnect may report in either order.
  auto all = env.statuses(id);
  env.disconnect(id);
  ASSERT_GE(all.size(), 9u);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i]["status"], "connected")
        << "a reconnect after a remote end reports nothing else";
  }
}

}  // namespace
}  // namespace tarvix::testing
