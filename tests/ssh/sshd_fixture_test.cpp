// The loopback OpenSSH server that the session tests rely on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/sshd_server.h"

namespace tarvix::testing {
namespace {

// The destination comes last, so a caller appends the remote command with push_back, while an
// option must go in before the last element. BatchMode makes a refused key fail instead of
// prompting, and the null known-hosts file keeps a host key from one run from affecting another.
std::vector<std::string> ssh_client(const SshdServer& server, const TestKey& key) {
  return {"ssh",
          "-i",
          key.private_path.string(),
          "-p",
          std::to_string(server.port()),
          "-o",
          "StrictHostKeyChecking=no",
          "-o",
          "UserKnownHostsFile=/dev/null",
          "-o",
          "BatchMode=yes",
          "-o",
          "LogLevel=ERROR",
          "-T",
          SshdServer::user() + "@127.0.0.1"};
}

TEST(SshdFixture, KeyLoginRunsCommandsAsTheTestUser) {
  SshdServer server;
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  auto argv = ssh_client(server, key);
  argv.push_back("id -un");
  auto r = run_program(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output << server.log();
  EXPECT_EQ(r.output, SshdServer::user() + "\n");
}

TEST(SshdFixture, ShellThatExitsAtOnceAndNoSftp) {
  SshdOptions opts;
  opts.sftp = false;
  opts.shell_exits_at_once = true;
  SshdServer server(opts);
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  auto argv = ssh_client(server, key);
  argv.emplace_back("echo should-not-run");
  auto r = run_program(argv);
  // Exit code 0 with no output shows that the login succeeded but the shell ended without running
  // the echo.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "");

  auto sftp = ssh_client(server, key);
  // The flag goes in front of the destination, since ssh would take anything after it as the
  // remote command. With it, the trailing "sftp" names a subsystem.
  sftp.insert(sftp.end() - 1, "-s");
  sftp.push_back("sftp");
  EXPECT_NE(run_program(sftp).exit_code, 0);
}

TEST(SshdFixture, ChangedHostKeyKeepsThePort) {
  SshdServer server;
  const auto port = server.port();
  const auto before = server.host_public_key();
  server.change_host_key();
  EXPECT_EQ(server.port(), port);
  EXPECT_NE(server.host_public_key(), before);
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  auto argv = ssh_client(server, key);
  argv.push_back("true");
  EXPECT_EQ(run_program(argv).exit_code, 0) << server.log();
}

TEST(SshdFixture, StopEndsOpenSessions) {
  SshdServer server;
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  auto argv = ssh_client(server, key);
  // The "up" line proves that the session is open before the server is stopped. With exec, sleep
  // replaces the shell instead of running as its child.
  argv.emplace_back("echo up; exec sleep 600");
  platform::SpawnOptions opts;
  opts.stdin_mode = platform::StreamMode::Null;
  opts.stdout_mode = platform::StreamMode::Pipe;
  auto started = platform::ChildProcess::spawn(argv, opts);
  ASSERT_TRUE(started.child);
  auto& client = *started.child;
  char buf[3] = {};
  ASSERT_EQ(read(client.stdout_fd(), buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "up\n");
  server.stop();
  // Ten seconds is far below the 600 of the sleep, so a client that exits in time did not simply
  // reach the end of its command.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!client.exited() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(client.exited()) << "the session outlived the server";
}

TEST(SshdFixture, KeysInPkcs8FormAreMade) {
  SshdServer server;
  // The passphrase matters here: an unencrypted PKCS#8 key has a header without the word
  // ENCRYPTED.
  auto key = server.make_key("rsa", "pass phrase", KeyFormat::Pkcs8);
  EXPECT_NE(key.private_text.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos)
      << key.private_text.substr(0, 60);
}

}  // namespace
}  // namespace tarvix::testing
