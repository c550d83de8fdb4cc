// Closing a session while its set-up waits on a server that does not answer: the server
// sees the connection end at once, and the session's task ends with it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/unique_fd.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// What a person waits for, and what a close must beat by far.
constexpr auto kPromptly = 1s;

// The stalling server double, listening once it is made.
class StallingServer {
 public:
  StallingServer(const std::filesystem::path& host_key, const std::string& step)
      : port_(free_local_port()) {
    platform::SpawnOptions options;
    options.stdout_mode = platform::StreamMode::Pipe;
    auto started = platform::ChildProcess::spawn(
        {std::string(TARVIX_BINARY_DIR) + "/fixtures/bin/stalling_ssh_server",
         std::to_string(port_), host_key.string(), step},
        options);
    if (!started.child) throw std::runtime_error("cannot start the stalling server");
    child_.emplace(std::move(*started.child));
    if (!wait_line("ready", 10s)) throw std::runtime_error("the stalling server did not start");
  }

  std::uint16_t port() const { return port_; }

  // Waits for the next line the server prints to be `line`.
  bool wait_line(const std::string& line, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = seen_.find('\n'); end != std::string::npos) {
        const std::string next = seen_.substr(0, end);
        seen_.erase(0, end + 1);
        return next == line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{child_->stdout_fd(), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      char buffer[256];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  std::uint16_t port_;
  std::optional<platform::ChildProcess> child_;
  std::string seen_;
};

// A loopback listener whose accept queue is full, so that a further connect waits for an
// answer to its first packet that never comes.
class FullListener {
 public:
  FullListener() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.get(), 0) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 2; ++i) {
      platform::UniqueFd filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      (void)::connect(filler.get(), reinterpret_cast<sockaddr*>(&address), length);
      fillers_.push_back(std::move(filler));
    }
    std::this_thread::sleep_for(100ms);
  }

  std::uint16_t port() const { return port_; }

 private:
  platform::UniqueFd listener_;
  std::vector<platform::UniqueFd> fillers_;
  std::uint16_t port_ = 0;
};

// A sending end of the session's channels kept past the close: its send fails once the
// session's task has ended and let go of the receiving ends.
Sender<ssh::TerminalSize> resize_probe(SshTestEnv& env, const std::string& id) {
  auto sessions = env.harness().state().sessions.lock();
  return sessions->at(id).resize_tx;
}

bool task_ends_within(Sender<ssh::TerminalSize>& probe, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  // At most one size per 50 ms, so the channel never fills in the bound.
  while (std::chrono::steady_clock::now() < until) {
    if (!probe.send(ssh::TerminalSize{80, 24})) return true;
    std::this_thread::sleep_for(50ms);
  }
  return !probe.send(ssh::TerminalSize{80, 24});
}

std::vector<nlohmann::json> events_named(SshTestEnv& env, const std::string& name) {
  std::vector<nlohmann::json> out;
  for (const auto& e : env.harness().events().all()) {
    if (e.name == name) out.push_back(nlohmann::json::parse(e.payload));
  }
  return out;
}

TEST(SessionClose, EndsTheConnectionInEveryStepOfTheSetUp) {
  struct Case {
    const char* name;
    const char* server_step;  // where the server stops answering
    bool key_trusted;         // false: the session waits on the user's answer about the key
  };
  const Case cases[] = {
      {"identification", "identification", true},     {"key exchange", "key-exchange", true},
      {"host-key question", "authentication", false}, {"password", "authentication", true},
      {"session channel", "channel", true},           {"terminal and shell", "shell", true},
  };
  SshTestEnv env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallingServer server(env.server().dir() / "ssh_host_ed25519_key", c.server_step);
    const std::string host_key_id = "127.0.0.1:" + std::to_string(server.port());
    if (c.key_trusted) env.trust_server_key(host_key_id);
    const std::string id = env.start_direct(password_login(), server.port());
    std::optional<std::string> question;
    if (c.key_trusted) {
      ASSERT_TRUE(server.wait_line("stalled", 10s));
    } else {
      auto asked = env.harness().events().wait_for_name("ssh-host-key-verify", 10s);
      ASSERT_TRUE(asked);
      question = nlohmann::json::parse(asked->payload)["request_id"];
    }
    // Let the session settle into its wait.
    std::this_thread::sleep_for(200ms);
    auto probe = resize_probe(env, id);

    env.disconnect(id);
    EXPECT_TRUE(server.wait_line("closed", kPromptly)) << "the server still holds the connection";
    EXPECT_TRUE(task_ends_within(probe, kPromptly)) << "the session's task goes on";
    // The close is the user's: no failure is reported after it.
    const auto statuses = env.statuses(id);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back()["status"], "disconnected");
    EXPECT_EQ(statuses.back()["error"], nullptr);
    if (question) {
      ASSERT_TRUE(env.harness().events().wait_for_name("ssh-host-key-withdrawn", 5s));
      const std::vector<nlohmann::json> withdrawn{{{"request_id", *question}}};
      EXPECT_EQ(events_named(env, "ssh-host-key-withdrawn"), withdrawn);
    }
  }
}

TEST(SessionClose, EndsAConnectThatTheServerNeverAnswers) {
  SshTestEnv env;
  FullListener listener;
  const std::string id = env.start_direct(password_login(), listener.port());
  std::this_thread::sleep_for(300ms);
  auto probe = resize_probe(env, id);
  env.disconnect(id);
  EXPECT_TRUE(task_ends_within(probe, kPromptly)) << "the connect goes on";
  EXPECT_EQ(env.statuses(id).back()["error"], nullptr);
}

// While the server weighs the password, the page is told what the session waits for.
TEST(SessionClose, SaysWhatItWaitsForWhileTheServerWeighsTheLogin) {
  SshTestEnv env;
  StallingServer server(env.server().dir() / "ssh_host_ed25519_key", "authentication");
  env.trust_server_key("127.0.0.1:" + std::to_string(server.port()));
  const std::string id = env.start_direct(password_login(), server.port());
  ASSERT_TRUE(server.wait_line("stalled", 10s));
  auto waiting = env.harness().events().wait_for_name("ssh-waiting:" + id, 5s);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(nlohmann::json::parse(waiting->payload),
            nlohmann::json({{"session_id", id},
                            {"waiting_for", "Waiting for the server to accept the password..."}}));
  env.disconnect(id);
}

}  // namespace
}  // namespace tarvix::testing
