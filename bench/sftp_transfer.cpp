// Upload and download of one 256 MiB file through the program's own commands (a session
// opened with connect_ssh, then sftp_upload_file and sftp_download_file) and through
// OpenSSH's `sftp`, against the same loopback OpenSSH server in the same run; prints both
// speeds and the ratio of ours to `sftp`.
// Usage: cmake --build build --target sftp_transfer && build/sftp_transfer   (needs root: it starts
// sshd on loopback and makes its login user)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/backend_harness.h"
#include "support/sftp_remote.h"
#include "support/sshd_server.h"

namespace fs = std::filesystem;
using namespace tarvix::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// Each figure below is the fastest of this many rounds, so one slow round doesn't spoil it.
constexpr int kRounds = 3;

// The fixed seed gives the same bytes on every run. Data goes out in whole blocks of 131,072 words
// of 8 bytes, so a size that is not a multiple of 1 MiB is rounded up; main passes whole MiB only.
void make_file(const fs::path& p, std::size_t size) {
  std::mt19937_64 gen(7);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(p, std::ios::binary);
  for (std::size_t done = 0; done < size; done += block.size() * 8) {
    for (auto& w : block) w = gen();
    out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
  }
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Being noreturn, it lets callers use a result right after their check, as call() does with r.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// A failed command ends the benchmark, so callers get only successful replies. The reply text must
// be valid JSON: json::parse throws on anything else, empty text included.
json call(BackendHarness& h, const std::string& command, const json& args) {
  auto r = h.invoke(command, args);
  if (!r) give_up(command + ": " + r.error());
  return json::parse(r->text);
}

// A session to the server opened through the program's commands, its key trusted.
std::string connect(BackendHarness& h, const SshdServer& server) {
  // The order matters: the host needs the group's id, and the credential and the connection need
  // the host's id.
  call(h, "initialize_user_session", {{"userId", "local"}});
  const auto group = call(h, "create_group", {{"name", "bench"}})["id"];
  const auto host = call(h, "create_host",
                         {{"data",
                           {{"group_id", group},
                            {"name", "loopback"},
                            {"hostname", "127.0.0.1"},
                            {"port", server.port()},
                            {"username", SshdServer::user()},
                            {"auth_type", "password"},
                            {"require_biometrics", false},
                            {"tunnel_type", "none"}}}})["id"];
  call(h, "store_credential", {{"hostId", host}, {"credential", SshdServer::password()}});
  const std::string id = call(h, "connect_ssh", {{"hostId", host}})["id"];
  // connect_ssh returns its id while the connection is still being made; it goes on once this
  // question is answered under its own request_id.
  auto question = h.events().wait_for_name("ssh-host-key-verify", 20s);
  if (!question) give_up("no host-key question");
  call(h, "respond_host_key_verification",
       {{"requestId", json::parse(question->payload)["request_id"]}, {"trust", true}});
  // The name is compared first, so only this session's status payloads are parsed, and statuses
  // other than "connected" are passed over.
  auto connected = h.events().wait_for(
      [&](const RecordedEvent& e) {
        return e.name == "ssh-status:" + id && json::parse(e.payload)["status"] == "connected";
      },
      20s);
  if (!connected) give_up("session did not connect");
  return id;
}

// Runs one `sftp` batch; the time it took.
double sftp_batch(const SshdServer& server, const TestKey& key, const std::string& batch) {
  // The time covers process start, connection and login as well as the transfer. With "-b -" sftp
  // reads its commands from standard input and exits with an error when a put or get fails, which
  // the exit code check relies on.
  const auto t0 = Clock::now();
  auto r = run_program(
      {"sftp", "-q", "-i", key.private_path.string(), "-P", std::to_string(server.port()), "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
       "-o", "LogLevel=ERROR", "-b", "-", SshdServer::user() + "@127.0.0.1"},
      batch);
  const double took = seconds_since(t0);
  if (r.exit_code != 0) give_up("sftp failed: " + r.output);
  return took;
}

double timed(BackendHarness& h, const std::string& command, const json& args) {
  const auto t0 = Clock::now();
  call(h, command, args);
  return seconds_since(t0);
}

bool same_file(const fs::path& a, const fs::path& b) {
  return read_local(a) == read_local(b);
}

}  // namespace

// The file's size in MiB may be given as the first argument (256 by default).
int main(int argc, char** argv) {
  const std::size_t file_size = (argc > 1 ? std::stoul(argv[1]) : 256u) * 1024 * 1024;
  SshdServer server;
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  // The server runs on this machine, so a path from remote.at() serves both as a transfer target
  // and as a file same_file can open.
  RemoteDir remote;
  TempDir local;
  const fs::path source = local.path() / "source.bin";
  make_file(source, file_size);

  BackendHarness h;
  // Opened once, outside the timed calls, so our figures hold no connection time.
  const std::string session = connect(h, server);

  const double mib = static_cast<double>(file_size) / (1024 * 1024);
  // 1e9 seconds exceeds any real run, so the first round always replaces it.
  double best[4] = {1e9, 1e9, 1e9, 1e9};  // ours up, ours down, sftp up, sftp down
  double connect_time = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // A batch that moves no file measures what sftp spends around a transfer.
    connect_time = std::min(connect_time, sftp_batch(server, key, "pwd\n"));
    best[0] = std::min(best[0], timed(h, "sftp_upload_file",
                                      {{"sessionId", session},
                                       {"local", source.string()},
                                       {"remote", remote.at("ours.bin")}}));
    best[2] = std::min(
        best[2], sftp_batch(server, key, "put " + source.string() + " " + remote.at("theirs.bin")));
    // Downloads read what this round's uploads wrote, so they have to come after them.
    best[1] = std::min(best[1], timed(h, "sftp_download_file",
                                      {{"sessionId", session},
                                       {"remote", remote.at("ours.bin")},
                                       {"local", (local.path() / "ours.bin").string()}}));
    best[3] = std::min(best[3], sftp_batch(server, key,
                                           "get " + remote.at("theirs.bin") + " " +
                                               (local.path() / "theirs.bin").string()));
  }
  // Every round overwrites the same names, so this compares the last round's copies, after all
  // timing is done.
  if (!same_file(source, local.path() / "ours.bin") || !same_file(source, remote.at("ours.bin"))) {
    give_up("copy differs");
  }
  call(h, "disconnect_ssh", {{"sessionId", session}});
  // For example, a 1.30 s batch with a 0.20 s connection leaves 1.10 s, or about 233 MiB/s for 256
  // MiB.
  best[2] -= connect_time;
  best[3] -= connect_time;

  std::printf("file: %.0f MiB, best of %d rounds, sftp connection time %.3f s subtracted\n", mib,
              kRounds, connect_time);
  // Both sides move the same size, so sftp's time over ours equals our speed over sftp's; above 1,
  // ours is faster.
  std::printf("upload:   tarvix %7.1f MiB/s   sftp %7.1f MiB/s   ratio %.2f\n", mib / best[0],
              mib / best[2], best[2] / best[0]);
  std::printf("download: tarvix %7.1f MiB/s   sftp %7.1f MiB/s   ratio %.2f\n", mib / best[1],
              mib / best[3], best[3] / best[1]);
  return 0;
}
