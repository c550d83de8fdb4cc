// Shell output throughput: a `cat` of one 256 MiB file in a session's shell, counted as
// the bytes its "ssh-output:{}" events deliver, beside OpenSSH's `ssh -T host cat file`
// to /dev/null against the same loopback server in the same run; prints both speeds and
// the ratio of ours to `ssh`.
// Usage: cmake --build build --target ssh_throughput && build/ssh_throughput   (needs root: it
// starts sshd on loopback and makes its login user)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

#include "support/ssh_test_env.h"

using namespace tarvix;
using namespace tarvix::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kFileSize = 256u << 20;

// Counts the bytes of the output events as the window's views get them.
class OutputCounter {
 public:
  void deliver(const shell::ViewEvent& event) {
    if (event.name.rfind("ssh-status:", 0) == 0 &&
        event.payload_json.find("\"connected\"") != std::string::npos) {
      std::lock_guard lk(m_);
      connected_ = true;
      cv_.notify_all();
      return;
    }
    if (event.name.rfind("ssh-output:", 0) != 0) return;
    const std::uint64_t n = event_bytes(event).size();
    std::lock_guard lk(m_);
    bytes_ += n;
    if (bytes_ >= target_) cv_.notify_all();
  }

  void reset(std::uint64_t target) {
    std::lock_guard lk(m_);
    bytes_ = 0;
    target_ = target;
  }
  bool wait_bytes(std::chrono::seconds timeout) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return bytes_ >= target_; });
  }
  bool wait_connected(std::chrono::seconds timeout) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return connected_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t bytes_ = 0;
  std::uint64_t target_ = ~0ull;
  bool connected_ = false;
};

// Lines of printable text, so that the terminal passes every byte unchanged.
void make_text_file(const std::filesystem::path& p) {
  std::mt19937 gen(7);
  std::string line(99, 'a');
  line.push_back('\n');
  std::ofstream out(p, std::ios::binary);
  for (std::uint64_t done = 0; done < kFileSize; done += line.size()) {
    for (std::size_t i = 0; i < 99; ++i) line[i] = static_cast<char>('!' + gen() % 94);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

// CPU time of this process (the program's threads) so far, in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs `ssh <mode> … command` with its output to /dev/null; the time it took. `mode` is -T
// (no terminal) or -tt (a pseudo-terminal, as a session's shell has).
double ssh_run(const SshdServer& server, const TestKey& key, const std::string& command,
               const char* mode = "-T") {
  platform::SpawnOptions opts;
  opts.stdin_mode = platform::StreamMode::Null;
  opts.stdout_mode = platform::StreamMode::Null;
  const auto t0 = Clock::now();
  auto started = platform::ChildProcess::spawn(
      {"ssh", mode, "-i", key.private_path.string(), "-p", std::to_string(server.port()), "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
       "-o", "LogLevel=ERROR", SshdServer::user() + "@127.0.0.1", command},
      opts);
  if (!started.child || started.child->wait() != 0) {
    std::fprintf(stderr, "ssh failed\n");
    std::exit(1);
  }
  return seconds_since(t0);
}

}  // namespace

int main() {
  OutputCounter counter;
  HarnessOptions harness;
  harness.record_events = false;
  harness.view = [&](const shell::ViewEvent& e) { counter.deliver(e); };
  SshTestEnv env({}, fast_timings(), harness);
  env.trust_server_key();
  auto key = env.server().make_key();
  env.server().authorize_key(key.public_line);
  const auto file = env.server().dir() / "big.txt";
  make_text_file(file);

  ssh::SshCredentials login;
  login.username = SshdServer::user();
  login.auth_type = "password";
  login.password = SshdServer::password();
  const std::string id = env.start_direct(login);
  if (!counter.wait_connected(std::chrono::seconds(20))) {
    std::fprintf(stderr, "the session did not connect\n");
    return 1;
  }
  // No echo and no output processing: the events carry the file's bytes as they are.
  env.type(id, "stty -echo -opost\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  double ours = 1e9;
  double ours_cpu = 0;
  double theirs = 1e9;
  double theirs_tty = 1e9;
  const double connect = ssh_run(env.server(), key, "true");
  for (int round = 0; round < 3; ++round) {
    counter.reset(kFileSize);
    const auto t0 = Clock::now();
    const double cpu0 = cpu_seconds();
    env.type(id, "cat " + file.string() + "\n");
    if (!counter.wait_bytes(std::chrono::seconds(300))) {
      std::fprintf(stderr, "the output did not arrive\n");
      return 1;
    }
    if (seconds_since(t0) < ours) {
      ours = seconds_since(t0);
      ours_cpu = cpu_seconds() - cpu0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    theirs = std::min(theirs, ssh_run(env.server(), key, "cat " + file.string()) - connect);
    theirs_tty = std::min(
        theirs_tty,
        ssh_run(env.server(), key, "stty -echo -opost; cat " + file.string(), "-tt") - connect);
  }
  env.disconnect(id);

  const double mib = static_cast<double>(kFileSize) / (1 << 20);
  std::printf(
      "shell output of a %.0f MiB cat, best of 3 rounds, ssh connection time %.3f s "
      "subtracted\n",
      mib, connect);
  std::printf("tarvix (ssh-output events) %7.1f MiB/s   ssh -T %7.1f MiB/s   ratio %.2f\n",
              mib / ours, mib / theirs, theirs / ours);
  std::printf("tarvix used %.2f s of CPU in its best round of %.2f s\n", ours_cpu, ours);
  std::printf("for comparison, through a pseudo-terminal as well: ssh -tt %7.1f MiB/s\n",
              mib / theirs_tty);
  return 0;
}
