// Hosts behind a Cloudflare Access tunnel: the outside tool started with its arguments,
// the session carried through it, and the tool stopped when the session ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

constexpr const char* kTunnelHost = "ssh.internal.example";
constexpr int kStoredPort = 2222;
// Gives "ssh.internal.example:2222", the name a host key is filed under, although the connection
// itself goes to a local port.
const std::string kHostKeyId = std::string(kTunnelHost) + ":" + std::to_string(kStoredPort);

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name pointer is kept, not copied, so it must outlive the object; string literals do. The
  // old value is copied, because setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      // A variable that was unset before is removed again, as an empty value would still count as
      // set.
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One run of the fake tool: the first line of its record file is the process id, and each further
// line is one argument.
struct Recorded {
  pid_t pid = 0;
  std::vector<std::string> args;
};

// What the fake tool wrote once it was listening.
std::optional<Recorded> wait_record(const std::filesystem::path& file,
                                    std::chrono::milliseconds timeout = 5s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream in(file);
  Recorded r;
  std::string line;
  std::getline(in, line);
  // The first line must be a number by the time the file exists, since stoi throws on anything
  // else.
  r.pid = std::stoi(line);
  while (std::getline(in, line)) r.args.push_back(line);
  return r;
}

// Signal 0 delivers nothing and only checks that the process exists. Only ESRCH counts as gone,
// because EPERM would mean that it is still there. A child that has exited but has not been reaped
// still exists, so this also waits for the reaping.
bool wait_gone(pid_t pid, std::chrono::milliseconds timeout = 5s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!(kill(pid, 0) != 0 && errno == ESRCH)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

ssh::Timings tunnel_timings() {
  auto t = fast_timings();
  t.tunnel_start_wait = 500ms;
  return t;
}

// A loopback server, the fake tool first on PATH forwarding to it, and a tunnelled host.
class TunnelTest : public ::testing::Test {
 protected:
  TunnelTest()
      : env_({}, tunnel_timings()),
        path_("PATH", std::string(TARVIX_BINARY_DIR) + "/fixtures/bin:" + std::getenv("PATH")),
        record_env_("TARVIX_FAKE_CLOUDFLARED_RECORD", record_.string()),
        target_env_("TARVIX_FAKE_CLOUDFLARED_TARGET", std::to_string(env_.server().port())) {}

  // The password is stored under the new host's id, so a test can make the login fail by passing a
  // wrong one.
  std::string add_tunnel_host(const std::string& password = SshdServer::password()) {
    HostRow row;
    row.hostname = kTunnelHost;
    row.port = kStoredPort;
    row.tunnel_type = "cloudflare";
    auto id = env_.add_host(row);
    (void)env_.harness().memory_secrets().set_secret("tarvix", id, password);
    return id;
  }

  // The order of these members matters. They are initialised from top to bottom: record_ needs
  // dir_, and target_env_ needs the port of the server in env_. Destruction runs the other way, so
  // the environment is restored before the directory and the server go.
  SshTestEnv env_;
  TempDir dir_;
  std::filesystem::path record_ = dir_.path() / "cloudflared.args";
  ScopedEnv path_;
  ScopedEnv record_env_;
  ScopedEnv target_env_;
};

TEST_F(TunnelTest, ConnectsThroughTheToolAndStopsItOnDisconnect) {
  auto host_id = add_tunnel_host();
  ::testing::internal::CaptureStdout();
  // The command answers while the host key is still undecided, so the tool's record and the
  // printed line can be checked before the question is answered below.
  auto answer = env_.harness().invoke("connect_ssh", {{"hostId", host_id}});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(answer) << answer.error();
  auto info = nlohmann::json::parse(answer->text);
  EXPECT_EQ(info["hostname"], kTunnelHost);
  EXPECT_EQ(info["tunnel_type"], "cloudflare");
  const std::string id = info["id"];

  auto recorded = wait_record(record_);
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->args.size(), 6u);
  const std::string url = recorded->args[5];
  ASSERT_EQ(url.rfind("127.0.0.1:", 0), 0u) << url;
  const std::string local_port = url.substr(10);
  EXPECT_EQ(recorded->args, (std::vector<std::string>{"access", "tcp", "--hostname", kTunnelHost,
                                                      "--url", "127.0.0.1:" + local_port}));
  EXPECT_NE(std::stoi(local_port), kStoredPort);
  EXPECT_NE(printed.find("[SSH] Starting Cloudflare tunnel for " + std::string(kTunnelHost) +
                         " on port " + local_port + "\n"),
            std::string::npos)
      << printed;

  // The key is asked about and stored under the stored name and port.
  auto question = env_.answer_host_key(true);
  ASSERT_TRUE(question);
  EXPECT_EQ((*question)["host"], kHostKeyId);
  ASSERT_TRUE(env_.wait_status(id, "connected")) << env_.statuses(id).back();
  auto stored = env_.pool().fetch_optional(
      "SELECT public_key FROM known_hosts WHERE host_key_id = ?", {db::param(kHostKeyId)});
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(*(**stored).text("public_key"), env_.server().host_public_key());

  // The shell has to work out the sum: an echo of the typed text contains "$((40+2))", so
  // "through-42" can only come from the command's output.
  env_.type(id, "echo through-$((40+2))\n");
  EXPECT_TRUE(env_.wait_output(id, "through-42")) << env_.output(id);

  EXPECT_EQ(kill(recorded->pid, 0), 0) << "the tool stopped while the session runs";
  env_.disconnect(id);
  EXPECT_TRUE(wait_gone(recorded->pid)) << "the tool outlived its session";
}

struct FailedTunnelSession {
  const char* name;
  bool tool_exits_at_once;
  std::string password;
  std::string error;
};

// Covers a session that fails while the tool runs and one whose tool has already gone. In both,
// the process must disappear before the test calls disconnect.
TEST_F(TunnelTest, ASessionThatEndsByItselfStopsTheTool) {
  const FailedTunnelSession cases[] = {
      {"wrong password", false, "not the password", "SSH authentication failed"},
      {"tool that exits at once", true, SshdServer::password(),
       "Failed to connect: Connection refused (os error 111)"},
  };
  env_.trust_server_key(kHostKeyId);
  for (const auto& c : cases) {
    // The record of the previous case would otherwise satisfy wait_record at once and give an old
    // process id.
    std::filesystem::remove(record_);
    // Set only for the case that needs it, and restored at the end of each pass so that it cannot
    // leak into the next one.
    std::optional<ScopedEnv> exits;
    if (c.tool_exits_at_once) exits.emplace("TARVIX_FAKE_CLOUDFLARED_EXIT", "1");
    auto id = env_.connect(add_tunnel_host(c.password));
    auto recorded = wait_record(record_);
    ASSERT_TRUE(recorded) << c.name;
    auto end = env_.wait_status(id, "disconnected");
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ((*end)["error"], c.error) << c.name;
    EXPECT_TRUE(wait_gone(recorded->pid)) << c.name << ": the tool outlived its session";
    // A session that ended by itself keeps its entry in the map; the disconnect below comes after
    // this check.
    EXPECT_TRUE(env_.harness().state().sessions.lock()->count(id)) << c.name;
    env_.disconnect(id);
  }
}

TEST_F(TunnelTest, ToolThatCannotStartLeavesNothing) {
  TempDir not_executable;
  std::ofstream(not_executable.path() / "cloudflared") << "#!/bin/sh\n";
  // Without an execute bit the file is found on PATH but cannot be run, which gives a different
  // error from a missing tool.
  chmod((not_executable.path() / "cloudflared").c_str(), 0644);
  TempDir empty;
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {empty.path(),
       "Cloudflare CLI (cloudflared) not found. Please install it to use Zero Trust tunnels."},
      {not_executable.path(), "Failed to start cloudflared: Permission denied (os error 13)"},
  };
  for (const auto& [dir, error] : cases) {
    auto host_id = add_tunnel_host();
    // Replaces the whole PATH, fake tool included, until the end of this pass; the fixture's value
    // then returns.
    ScopedEnv path("PATH", dir.string());
    auto r = env_.harness().invoke("connect_ssh", {{"hostId", host_id}});
    ASSERT_FALSE(r) << dir;
    EXPECT_EQ(r.error(), error);
  }
  EXPECT_TRUE(env_.harness().state().sessions.lock()->empty());
  for (const auto& e : env_.harness().events().all()) {
    EXPECT_NE(e.name.rfind("ssh-", 0), 0u) << "an event was sent: " << e.name;
  }
  EXPECT_FALSE(std::filesystem::exists(record_));
}

// The capital C makes the type differ from "cloudflare", so the session connects directly and no
// record file appears.
TEST_F(TunnelTest, OnlyTheExactTunnelTypeStartsTheTool) {
  HostRow row;
  row.tunnel_type = "Cloudflare";
  auto host_id = env_.add_host(row);
  (void)env_.harness().memory_secrets().set_secret("tarvix", host_id, SshdServer::password());
  env_.trust_server_key();
  auto id = env_.connect(host_id);
  ASSERT_TRUE(env_.wait_status(id, "connected"));
  EXPECT_FALSE(std::filesystem::exists(record_));
  env_.disconnect(id);
}

}  // namespace
}  // namespace tarvix::testing
