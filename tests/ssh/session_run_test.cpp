// Sessions against a real OpenSSH server: the shell, its input and output, resizing,
// remote commands and disconnection.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>

#include "fixtures/dropping_proxy.h"
#include "ssh/remote_command.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// A zombie counts as ended: a test process that reaps orphans may not have reaped it yet.
bool running(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) != "Z";
}

nlohmann::json exec(SshTestEnv& env, const std::string& id, const std::string& command) {
  auto r = env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", command}});
  if (!r) return {{"error", r.error()}};
  return nlohmann::json::parse(r->text);
}

TEST(SessionRun, ShellInputOutputResizeAndCommands) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected")) << env.server().log();
  EXPECT_EQ(env.statuses(id).front()["status"], "connecting");

  env.type(id, "echo hello-$((6*7))\n");
  EXPECT_TRUE(env.wait_output(id, "hello-42")) << env.output(id);

  env.harness().call_ok("resize_terminal", {{"sessionId", id}, {"cols", 120}, {"rows", 40}});
  env.type(id, "stty size\n");
  EXPECT_TRUE(env.wait_output(id, "40 120")) << env.output(id);

  EXPECT_EQ(exec(env, id, "printf 'out\\n'; printf 'err\\n' >&2; exit 3"), "out\nerr\n");
  EXPECT_EQ(exec(env, id, "true"), "");
  EXPECT_EQ(exec(env, id, "printf 'a\\377b'"),
            nlohmann::json({{"error",
                             "Invalid UTF-8: invalid utf-8 sequence of 1 bytes from "
                             "index 1"}}));
  EXPECT_EQ(exec(env, id, "printf 'ab\\342\\202'"),
            nlohmann::json({{"error",
                             "Invalid UTF-8: incomplete utf-8 byte sequence from "
                             "index 2"}}));

  env.disconnect(id);
  std::vector<std::string> sent;
  for (const auto& e : env.harness().events().all()) {
    if (e.name == "ssh-status:" + id) sent.push_back(e.payload);
  }
  const std::string head = "{\"session_id\":\"" + id + "\",\"status\":";
  EXPECT_EQ(sent, (std::vector<std::string>{head + "\"connecting\",\"error\":null}",
                                            head + "\"connected\",\"error\":null}",
                                            head + "\"disconnected\",\"error\":null}"}));
  EXPECT_TRUE(env.wait_no_server_sessions()) << "the connection outlived the disconnect";
}

// The server closes a command's channel only when the command exits, after its output has
// ended and the answer has gone; that late close must find nothing of the finished command.
TEST(SessionRun, ACommandsLateCloseLeavesTheSessionWorking) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  EXPECT_EQ(exec(env, id, "printf early; exec >/dev/null 2>&1; sleep 1"), "early");
  std::this_thread::sleep_for(1500ms);
  env.type(id, "echo still-$((2*21))\n");
  EXPECT_TRUE(env.wait_output(id, "still-42")) << env.output(id);
  EXPECT_EQ(exec(env, id, "echo ok"), "ok\n");
  env.disconnect(id);
}

// A command that never stops writing is cut off at the limit; the session goes on.
TEST(SessionRun, RemoteCommandOutputIsBounded) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  const std::string limit = std::to_string(ssh::kMaxCommandOutput);
  auto whole = exec(env, id, "head -c " + limit + " /dev/zero | tr '\\0' y");
  ASSERT_TRUE(whole.is_string()) << whole.dump().substr(0, 200);
  EXPECT_EQ(whole.get<std::string>(), std::string(ssh::kMaxCommandOutput, 'y'));
  const nlohmann::json too_large = {{"error", "Command output exceeds the 8 MiB limit"}};
  EXPECT_EQ(exec(env, id, "head -c " + limit + " /dev/zero; echo"), too_large);
  EXPECT_EQ(exec(env, id, "yes"), too_large);
  EXPECT_EQ(exec(env, id, "echo ok"), "ok\n");
  env.type(id, "echo after-$((6*7))\n");
  EXPECT_TRUE(env.wait_output(id, "after-42"));
  env.disconnect(id);
  EXPECT_TRUE(env.wait_no_server_sessions()) << "the endless command outlived the session";
}

// A command that runs long does not hold the shell: what is typed meanwhile is echoed and
// run before the command ends.
TEST(SessionRun, TheShellWorksWhileACommandRuns) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  const std::filesystem::path release = "/tmp/tarvix-release-" + id;
  auto answer = std::async(std::launch::async, [&] {
    return exec(env, id,
                "echo started; while [ ! -e " + release.string() + " ]; do sleep 0.05; done");
  });
  std::this_thread::sleep_for(500ms);
  env.type(id, "echo during-$((6*7))\n");
  const bool shell_answered = env.wait_output(id, "during-42", 10s);
  const bool command_running = answer.wait_for(0s) == std::future_status::timeout;
  std::ofstream{release};
  EXPECT_TRUE(shell_answered) << env.output(id);
  EXPECT_TRUE(command_running) << "the command ended before the shell was tried";
  EXPECT_EQ(answer.get(), "started\n");
  std::filesystem::remove(release);
  env.disconnect(id);
}

// Starting a command waits for the server's answer; what is typed meanwhile goes to the
// server at once. The server's answers are held back until the typed command has run.
TEST(SessionRun, KeystrokesGoOutWhileACommandWaitsForItsStart) {
  SshTestEnv env;
  DroppingProxy proxy(0, env.server().port());
  env.trust_server_key("127.0.0.1:" + std::to_string(proxy.port()));
  auto id = env.start_direct(password_login(), proxy.port());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  env.type(id, "echo ready-$((6*7))\n");
  ASSERT_TRUE(env.wait_output(id, "ready-42")) << env.output(id);

  const std::filesystem::path typed = "/tmp/tarvix-typed-" + id;
  proxy.hold_from_server(true);
  const std::size_t sent_before = proxy.bytes_to_server();
  auto answer = std::async(std::launch::async, [&] { return exec(env, id, "echo started"); });
  // The request to open the command's channel has gone out: the session waits for the answer.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (proxy.bytes_to_server() == sent_before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  env.type(id, "touch " + typed.string() + "\n");
  while (!std::filesystem::exists(typed) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  const bool ran = std::filesystem::exists(typed);
  proxy.hold_from_server(false);
  EXPECT_TRUE(ran) << "the keystrokes waited for the command's start";
  EXPECT_EQ(answer.get(), "started\n");
  std::filesystem::remove(typed);
  env.disconnect(id);
}

TEST(SessionRun, DisconnectClosesAnIdleShellAtOnce) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  env.type(id, "echo p''id=$$.\n");
  ASSERT_TRUE(env.wait_output(id, "pid="));
  auto out = env.output(id);
  auto at = out.rfind("pid=");
  pid_t shell = std::stoi(out.substr(at + 4));
  ASSERT_GT(shell, 1);
  ASSERT_TRUE(running(shell));

  env.disconnect(id);
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (running(shell) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(running(shell)) << "the remote shell is still running";
  auto commands =
      env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", "true"}});
  ASSERT_FALSE(commands);
  EXPECT_EQ(commands.error(), "Session not found");
}

// A command that hangs (a df on a stale mount, say) does not hold a closed session: the
// disconnect ends the command, its answer and the connection.
TEST(SessionRun, DisconnectEndsAHangingCommandAndTheConnection) {
  SshTestEnv env;
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  const std::filesystem::path pid_file = "/tmp/tarvix-hanging-" + id;
  auto answer = std::async(std::launch::async, [&] {
    return exec(env, id, "echo $$ > " + pid_file.string() + "; exec sleep 600");
  });
  pid_t sleeper = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       sleeper <= 0 && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(20ms)) {
    std::ifstream in(pid_file);
    in >> sleeper;
  }
  std::filesystem::remove(pid_file);
  ASSERT_GT(sleeper, 1) << "the command did not start";
  ASSERT_TRUE(running(sleeper));

  const auto disconnected_at = std::chrono::steady_clock::now();
  env.disconnect(id);
  const bool answered = answer.wait_for(30s) == std::future_status::ready;
  const auto answered_after = std::chrono::steady_clock::now() - disconnected_at;
  const bool connection_gone = env.wait_no_server_sessions(30s);
  const auto gone_after = std::chrono::steady_clock::now() - disconnected_at;
  while (running(sleeper) && std::chrono::steady_clock::now() - disconnected_at < 30s) {
    std::this_thread::sleep_for(20ms);
  }
  const bool command_ended = !running(sleeper);
  if (!command_ended) kill(sleeper, SIGKILL);  // lets a waiting answer come
  EXPECT_TRUE(answered) << "the command's answer waited for the command";
  EXPECT_EQ(answer.get(), nlohmann::json({{"error", "channel closed"}}));
  EXPECT_TRUE(connection_gone) << "the connection outlived the disconnect";
  EXPECT_TRUE(command_ended) << "the remote command outlived the disconnect";
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  std::cout << "disconnect during a command: answered after "
            << duration_cast<milliseconds>(answered_after).count() << " ms, connection gone after "
            << duration_cast<milliseconds>(gone_after).count() << " ms\n";
}

}  // namespace
}  // namespace tarvix::testing
