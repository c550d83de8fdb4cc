// Keystroke-to-echo latency: one byte sent with `send_terminal_input` until the shell's
// echo arrives as an "ssh-output:{}" event, beside the same keystroke written to OpenSSH's
// `ssh -tt` until its echo comes out, against the same loopback server in the same run;
// prints p50 and p99 of both.
// Usage: cmake --build build --target ssh_latency && build/ssh_latency   (needs root: it starts
// sshd on loopback and makes its login user)
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "support/ssh_test_env.h"

using namespace tarvix;
using namespace tarvix::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKeystrokes = 1000;
// The line is cleared (Ctrl-U) this often, so the echo never wraps.
constexpr int kLine = 40;

// The time of every output event as the window's views get it.
class OutputClock {
 public:
  void deliver(const std::string& event, const std::string& payload) {
    const auto now = Clock::now();
    std::lock_guard lk(m_);
    if (event.rfind("ssh-status:", 0) == 0) {
      connected_ = connected_ || payload.find("\"connected\"") != std::string::npos;
    } else if (event.rfind("ssh-output:", 0) == 0) {
      ++outputs_;
      last_ = now;
    }
    cv_.notify_all();
  }
  std::uint64_t outputs() {
    std::lock_guard lk(m_);
    return outputs_;
  }
  // The time of the first output event after the `seen`th; nullopt after the timeout.
  std::optional<Clock::time_point> wait_after(std::uint64_t seen) {
    std::unique_lock lk(m_);
    if (!cv_.wait_for(lk, std::chrono::seconds(5), [&] { return outputs_ > seen; })) {
      return std::nullopt;
    }
    return last_;
  }
  bool wait_connected() {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return connected_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t outputs_ = 0;
  Clock::time_point last_;
  bool connected_ = false;
};

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

struct Figures {
  double p50;
  double p99;
};

Figures percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
  };
  return {at(0.50), at(0.99)};
}

// Reads whatever `fd` yields until it has been quiet for `quiet`.
void drain(int fd, std::chrono::milliseconds quiet) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
    if (read(fd, buf, sizeof buf) <= 0) return;
  }
}

std::vector<double> ours(SshTestEnv& env, OutputClock& clock) {
  ssh::SshCredentials login;
  login.username = SshdServer::user();
  login.auth_type = "password";
  login.password = SshdServer::password();
  const std::string id = env.start_direct(login);
  if (!clock.wait_connected()) {
    std::fprintf(stderr, "the session did not connect\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const nlohmann::json key = {{"sessionId", id}, {"data", nlohmann::json::array({97})}};
  const nlohmann::json kill_line = {{"sessionId", id}, {"data", nlohmann::json::array({0x15})}};
  std::vector<double> samples;
  for (int i = 0; i < kKeystrokes; ++i) {
    if (i % kLine == 0) {
      (void)env.harness().invoke("send_terminal_input", kill_line);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const auto seen = clock.outputs();
    const auto t0 = Clock::now();
    (void)env.harness().invoke("send_terminal_input", key);
    auto echoed = clock.wait_after(seen);
    if (!echoed) {
      std::fprintf(stderr, "no echo\n");
      std::exit(1);
    }
    samples.push_back(micros(*echoed - t0));
  }
  env.disconnect(id);
  return samples;
}

std::vector<double> theirs(SshdServer& server) {
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  platform::SpawnOptions opts;
  opts.stdin_mode = platform::StreamMode::Pipe;
  opts.stdout_mode = platform::StreamMode::Pipe;
  opts.stderr_mode = platform::StreamMode::Null;
  auto started = platform::ChildProcess::spawn(
      {"ssh", "-tt", "-i", key.private_path.string(), "-p", std::to_string(server.port()), "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
       "-o", "LogLevel=ERROR", SshdServer::user() + "@127.0.0.1"},
      opts);
  if (!started.child) {
    std::fprintf(stderr, "cannot start ssh\n");
    std::exit(1);
  }
  auto& ssh = *started.child;
  drain(ssh.stdout_fd(), std::chrono::milliseconds(1000));
  std::vector<double> samples;
  char buf[256];
  for (int i = 0; i < kKeystrokes; ++i) {
    if (i % kLine == 0) {
      [[maybe_unused]] auto n = write(ssh.stdin_fd(), "\x15", 1);
      drain(ssh.stdout_fd(), std::chrono::milliseconds(30));
    }
    const auto t0 = Clock::now();
    if (write(ssh.stdin_fd(), "a", 1) != 1 || read(ssh.stdout_fd(), buf, sizeof buf) <= 0) {
      std::fprintf(stderr, "ssh ended\n");
      std::exit(1);
    }
    samples.push_back(micros(Clock::now() - t0));
  }
  [[maybe_unused]] auto n = write(ssh.stdin_fd(),
                                  "\x15"
                                  "exit\n",
                                  6);
  ssh.close_stdin();
  ssh.wait();
  return samples;
}

}  // namespace

int main() {
  OutputClock clock;
  HarnessOptions harness;
  harness.record_events = false;
  harness.view = [&](const shell::ViewEvent& e) { clock.deliver(e.name, e.payload_json); };
  SshTestEnv env({}, fast_timings(), harness);
  env.trust_server_key();

  const Figures a = percentiles(ours(env, clock));
  const Figures b = percentiles(theirs(env.server()));
  std::printf("keystroke to echo over loopback, %d keystrokes each\n", kKeystrokes);
  std::printf("tarvix (send_terminal_input to ssh-output event)  p50 %7.1f us   p99 %7.1f us\n",
              a.p50, a.p99);
  std::printf("ssh -tt (stdin to stdout)                         p50 %7.1f us   p99 %7.1f us\n",
              b.p50, b.p99);
  std::printf("ratio of p50 (ssh / tarvix) %.2f\n", b.p50 / a.p50);
  return 0;
}
