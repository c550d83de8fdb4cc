// Sessions against a real Dropbear server, whose connection process ends the whole
// connection when a client breaks the order of a channel's life.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "support/dropbear_server.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

nlohmann::json exec(SshTestEnv& env, const std::string& id, const std::string& command) {
  auto r = env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", command}});
  if (!r) return {{"error", r.error()}};
  return nlohmann::json::parse(r->text);
}

struct DropbearSessionFixture {
  DropbearServer dropbear;
  SshTestEnv env;
  std::string id;

  DropbearSessionFixture() {
    env.trust_key(dropbear.host_key_id(), dropbear.host_public_key());
    id = env.start_direct(password_login(), dropbear.port());
  }
  ~DropbearSessionFixture() { env.disconnect(id); }
};

// Commands one after another, as a pane's figures are polled, while the shell prints and
// the file panel lists. A command whose output ends before it exits lets the server learn
// of its exit only while the next command's channel is being opened; the server must never
// see a channel of ours that is still without its command at that moment.
TEST(DropbearSession, CommandsOneAfterAnotherBesideTheShellAndTheFiles) {
  DropbearSessionFixture s;
  ASSERT_TRUE(s.env.wait_status(s.id, "connected")) << s.dropbear.log();
  std::atomic<bool> done = false;
  auto lister = std::async(std::launch::async, [&] {
    int failures = 0;
    while (!done) {
      if (!s.env.harness().invoke("sftp_list", {{"sessionId", s.id}, {"path", "/tmp"}})) {
        ++failures;
      }
    }
    return failures;
  });
  struct Polled {
    std::string command;
    std::optional<std::string> answer;  // none: any text
  };
  const std::vector<Polled> round = {
      {"free -m | grep Mem", std::nullopt},
      {"df -h / | tail -1", std::nullopt},
      {"printf early; exec >/dev/null 2>&1; sleep 0.00$((RANDOM % 10))", "early"},
      {"echo next", "next\n"},
  };
  for (int n = 0; n < 150; ++n) {
    s.env.type(s.id, "seq 1 200\n");
    for (const auto& polled : round) {
      auto answer = exec(s.env, s.id, polled.command);
      ASSERT_TRUE(answer.is_string())
          << "round " << n << ": " << polled.command << " -> " << answer << "\n"
          << s.dropbear.failures();
      if (polled.answer) {
        EXPECT_EQ(answer, *polled.answer) << polled.command;
      }
    }
  }
  done = true;
  EXPECT_EQ(lister.get(), 0);
  s.env.type(s.id, "echo shell-$((6*7))\n");
  EXPECT_TRUE(s.env.wait_output(s.id, "shell-42"));
  EXPECT_EQ(s.dropbear.failures(), "");
  EXPECT_EQ(s.env.statuses(s.id).size(), 2u) << "the session reconnected";
}

// A command's answer comes once it has exited, unless it keeps running long after its
// output has ended; the session goes on either way.
TEST(DropbearSession, ACommandIsAnsweredOnceItHasExited) {
  DropbearSessionFixture s;
  ASSERT_TRUE(s.env.wait_status(s.id, "connected")) << s.dropbear.log();
  TempDir marks;
  std::filesystem::permissions(marks.path(), std::filesystem::perms::all);
  const auto mark = (marks.path() / "exited").string();
  EXPECT_EQ(exec(s.env, s.id, "printf early; exec >/dev/null 2>&1; sleep 0.3; touch " + mark),
            "early");
  EXPECT_TRUE(std::filesystem::exists(mark)) << "answered before the command exited";

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(exec(s.env, s.id, "printf long; exec >/dev/null 2>&1; sleep 60"), "long");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "waited for the command's exit";
  EXPECT_EQ(exec(s.env, s.id, "echo next"), "next\n");
  EXPECT_EQ(s.dropbear.failures(), "");
}

}  // namespace
}  // namespace tarvix::testing
