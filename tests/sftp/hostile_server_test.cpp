// SFTP servers that never end an answer, behind the loopback OpenSSH server: a folder
// listed without end, a file that keeps growing, a server that stops reading an upload.
// The listing ends at the program's cap; disconnecting ends each of them at once and
// closes the connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "ipc/answer_pages.h"
#include "sftp/client.h"
#include "support/process_memory.h"
#include "support/sftp_remote.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A session whose server's SFTP subsystem is the holding double in `mode`. Only a fault
// can make a request wait for its reply for as long as `reply_timeout`.
std::unique_ptr<SshTestEnv> hostile_session(const std::string& mode, std::string& id,
                                            std::chrono::milliseconds reply_timeout = 60s) {
  SshdOptions sshd;
  sshd.sftp = false;
  sshd.extra_config = {"Subsystem sftp " + std::string(TARVIX_BINARY_DIR) +
                       "/fixtures/bin/stalling_sftp_server " + mode};
  auto timings = fast_timings();
  timings.sftp_reply_timeout = reply_timeout;
  auto env = std::make_unique<SshTestEnv>(sshd, timings);
  env->trust_server_key();
  id = env->connect(env->add_password_host());
  if (!env->wait_status(id, "connected")) throw std::runtime_error("not connected");
  return env;
}

TEST(HostileSftpServer, AnEndlessListingEndsAtTheCapAndKeepsNothing) {
  std::string id;
  auto env = hostile_session("endless-listing", id, 10s);
  const std::size_t before = resident_bytes();
  const auto began = Clock::now();
  auto listed = env->harness().invoke("sftp_list", {{"sessionId", id}, {"path", "/endless"}});
  const auto took = Clock::now() - began;
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), std::string("Failed to list directory: ") + sftp::kSftpListingTooLarge);
  const std::size_t after = resident_bytes();
  std::cout << "[ figures  ] the listing stopped at " << sftp::kMaxListedEntries << " names after "
            << ms(took) << " ms\n";
  EXPECT_LT(after, before + (64u << 20) + kQuarantine)
      << "kept " << (after - before) / (1 << 20) << " MiB after a listing stopped at "
      << sftp::kMaxListedEntries << " names in " << ms(took) << " ms";
  // The session goes on.
  auto echoed =
      env->harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", "echo ok"}});
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(echoed->text, "\"ok\\n\"");
  env->disconnect(id);
}

// The parts of an answer after the first, taken to the end: success only when the last part
// came.
Status take_the_rest(MorePages& more) {
  for (;;) {
    auto part = more.next();
    if (!part) return std::move(part).take_error();
    if (part->last) return {};
  }
}

TEST(HostileSftpServer, AListingWhoseReaderWentEndsThereAndTheSessionGoesOn) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // the server runs as the login user
  const fs::path counted = dir.path() / "listed";
  std::string id;
  auto env = hostile_session("endless-listing " + counted.string(), id, 10s);
  {
    auto first = env->harness().invoke_in_parts("sftp_list", {{"sessionId", id}, {"path", "/e"}});
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->more);
    auto second = first->more->next();
    ASSERT_TRUE(second) << second.error();
  }  // the reader goes, as a page does when it reloads
  auto echoed =
      env->harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", "echo ok"}});
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(echoed->text, "\"ok\\n\"");
  const std::size_t listed = std::stoul(read_local(counted));
  EXPECT_LT(listed, sftp::kMaxListedEntries / 10)
      << "the session read " << listed << " names after its reader had gone";
  env->disconnect(id);
}

TEST(HostileSftpServer, ADisconnectEndsAListingWhoseReaderTakesNoMore) {
  std::string id;
  auto env = hostile_session("endless-listing", id);
  auto first = env->harness().invoke_in_parts("sftp_list", {{"sessionId", id}, {"path", "/e"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->more);
  // The session has read ahead as far as it may and waits for its reader.
  std::this_thread::sleep_for(300ms);
  const auto disconnected_at = Clock::now();
  env->disconnect(id);
  const bool closed = env->wait_no_server_sessions(20s);
  if (!closed) env->server().stop();  // ends the listing, so the test can go on
  EXPECT_TRUE(closed) << "the connection outlived the disconnect by 20 s";
  std::cout << "[ figures  ] a listing waiting for its reader: connection closed "
            << ms(Clock::now() - disconnected_at) << " ms after disconnect_ssh\n";
  EXPECT_FALSE(take_the_rest(*first->more)) << "a listing cut short ended as a whole one";
}

struct RunningRequest {
  const char* name;
  const char* mode;  // of the double
  const char* command;
  // Until the request is surely under way in the session.
  std::function<bool(const fs::path& local_dir)> under_way;
};

bool holds_a_growing_part(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".part" && fs::file_size(e.path()) > (1u << 20)) return true;
  }
  return false;
}

TEST(HostileSftpServer, DisconnectEndsTheRunningRequestAndClosesTheConnection) {
  const RunningRequest requests[] = {
      {"a download of a file that keeps growing", "growing-file", "sftp_download_file",
       holds_a_growing_part},
      {"an upload to a server that stopped reading", "", "sftp_upload_file",
       [](const fs::path&) { return true; }},
      {"a listing without end", "endless-listing", "sftp_list",
       [](const fs::path&) { return true; }},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.name);
    std::string id;
    auto env = hostile_session(request.mode, id);
    TempDir local;
    const fs::path chosen = local.path() / "chosen.bin";
    nlohmann::json args = {{"sessionId", id}};
    if (std::string(request.command) == "sftp_download_file") {
      args["remote"] = "/growing.bin";
      args["local"] = chosen.string();
    } else if (std::string(request.command) == "sftp_upload_file") {
      const fs::path source = local.path() / "source.bin";
      write_local(source, std::string(32u << 20, 'u'));
      args["local"] = source.string();
      args["remote"] = "/tmp/stalled";
    } else {
      args["path"] = "/endless";
    }
    auto answer = std::async(std::launch::async,
                             [&] { return env->harness().invoke(request.command, args); });
    const auto started = Clock::now() + 10s;
    while (!request.under_way(local.path()) && Clock::now() < started) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(request.under_way(local.path()));
    std::this_thread::sleep_for(300ms);

    const auto disconnected_at = Clock::now();
    env->disconnect(id);
    const bool answered = answer.wait_for(20s) == std::future_status::ready;
    const auto answered_after = Clock::now() - disconnected_at;
    const bool closed = env->wait_no_server_sessions(20s);
    const auto closed_after = Clock::now() - disconnected_at;
    if (!answered) env->server().stop();  // ends the request, so the test can go on
    EXPECT_TRUE(answered) << "still running 20 s after the disconnect";
    EXPECT_TRUE(closed) << "the connection outlived the disconnect by 20 s";
    std::cout << "[ figures  ] " << request.name << ": answered " << ms(answered_after)
              << " ms and connection closed " << ms(closed_after) << " ms after disconnect_ssh\n";
    EXPECT_FALSE(answer.get()) << "a request cut short answered success";
    EXPECT_FALSE(fs::exists(chosen)) << "a partial download stands under the chosen name";
    for (const auto& e : fs::directory_iterator(local.path())) {
      EXPECT_EQ(e.path().filename(), "source.bin") << "left behind: " << e.path();
    }
  }
}

}  // namespace
}  // namespace tarvix::testing
