// SFTP transfers under pressure, in sessions that connect_ssh opened on the loopback
// OpenSSH server: a shell that never stops printing, and a server that stops reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/process_memory.h"
#include "support/sftp_remote.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

// The shell's flood waits in the server while a transfer holds the session: the SSH window
// throttles it, so the program holds no more of it than a window's worth.
TEST(SftpUnderPressure, AShellThatNeverStopsPrintingLeavesMemoryBoundedDuringATransfer) {
  // Output events are only counted: keeping them would itself take memory.
  std::atomic<std::size_t> shown{0};
  std::atomic<bool> connected{false};
  HarnessOptions harness;
  harness.record_events = false;
  harness.view = [&](const shell::ViewEvent& event) {
    if (event.name.rfind("ssh-output:", 0) == 0) shown += event_payload(event).size();
    if (event.payload_json.find(R"("status":"connected")") != std::string::npos) connected = true;
  };
  SshTestEnv env({}, fast_timings(), harness);
  env.trust_server_key();
  const std::string id = env.connect(env.add_password_host());
  const auto connecting = std::chrono::steady_clock::now() + 10s;
  while (!connected && std::chrono::steady_clock::now() < connecting) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(connected);
  RemoteDir remote;
  TempDir local;
  constexpr std::size_t kFileSize = 96 * 1024 * 1024;
  remote.put("big", std::string(kFileSize, 'f'));

  env.type(id, "yes 'a line that the shell prints again and again'\n");
  const auto flowing = std::chrono::steady_clock::now() + 10s;
  while (shown < 4 * 1024 * 1024 && std::chrono::steady_clock::now() < flowing) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(shown.load(), 4u * 1024 * 1024) << "the shell's output never flowed";

  std::atomic<bool> done{false};
  std::size_t peak = resident_bytes();
  const std::size_t before = peak;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, resident_bytes());
      std::this_thread::sleep_for(5ms);
    }
  });
  const auto began = std::chrono::steady_clock::now();
  auto r = env.harness().invoke("sftp_download_file", {{"sessionId", id},
                                                       {"remote", remote.at("big")},
                                                       {"local", (local.path() / "big").string()}});
  const auto took = std::chrono::steady_clock::now() - began;
  done = true;
  sampler.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(std::filesystem::file_size(local.path() / "big"), kFileSize);
  EXPECT_LT(peak - before, 16u * 1024 * 1024 + kQuarantine)
      << "grew by " << (peak - before) / (1024 * 1024) << " MiB during a transfer of "
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

  // The shell is served again once the transfer is done.
  env.type(id, "\x03");
  const std::size_t after_transfer = shown;
  const auto resumed = std::chrono::steady_clock::now() + 10s;
  while (shown == after_transfer && std::chrono::steady_clock::now() < resumed) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(shown.load(), after_transfer);
  env.disconnect(id);
}

TEST(SftpUnderPressure, WritesToAServerThatStopsReadingEndWithTheTimeLimit) {
  SshdOptions sshd;
  sshd.sftp = false;
  sshd.extra_config = {"Subsystem sftp " + std::string(TARVIX_BINARY_DIR) +
                       "/fixtures/bin/stalling_sftp_server"};
  auto timings = fast_timings();
  timings.sftp_reply_timeout = 500ms;
  SshTestEnv env(sshd, timings);
  env.trust_server_key();
  const std::string id = env.connect(env.add_password_host());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  TempDir local;
  const std::string file = (local.path() / "big").string();
  write_local(file, std::string(8 * 1024 * 1024, 'b'));

  auto call = [&](const char* command, json args) {
    args["sessionId"] = id;
    auto r = env.harness().invoke(command, args);
    return r ? r->text : r.error();
  };
  // The first upload fills the server's window with writes nobody reads; every later
  // request waits for an answer that never comes. Each is answered once the client's time
  // limit has passed, which its text names: without the limit the call would never end.
  EXPECT_EQ(call("sftp_upload_file", {{"local", file}, {"remote", "/tmp/stalled"}}),
            "Failed to write remote file: Timeout");
  EXPECT_EQ(call("sftp_upload_file", {{"local", file}, {"remote", "/tmp/stalled"}}),
            "Failed to create remote file: Timeout");
  EXPECT_EQ(call("sftp_write_file", {{"remote", "/tmp/stalled"}, {"content", "x"}}),
            "Failed to open remote file for writing: Timeout");

  // The session itself is still served.
  env.type(id, "echo alive-$((6*7))\n");
  EXPECT_TRUE(env.wait_output(id, "alive-42"));
  EXPECT_EQ(call("exec_ssh_command", {{"command", "echo ok"}}), "\"ok\\n\"");
  env.disconnect(id);
  EXPECT_TRUE(env.wait_no_server_sessions());
}

}  // namespace
}  // namespace tarvix::testing
