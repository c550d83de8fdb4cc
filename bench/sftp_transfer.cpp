// Upload and download of one 256 MiB file through our SFTP client and through OpenSSH's
// `sftp`, against the same loopback OpenSSH server in the same run; prints both speeds
// and the ratio of ours to `sftp`.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ssh/sftp_session.h"
#include "support/sftp_driver.h"
#include "support/sftp_remote.h"

namespace fs = std::filesystem;
using namespace tarvix;
using namespace tarvix::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileSize = 256u * 1024 * 1024;

void make_file(const fs::path& p) {
  std::mt19937_64 gen(7);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(p, std::ios::binary);
  for (std::size_t done = 0; done < kFileSize; done += block.size() * 8) {
    for (auto& w : block) w = gen();
    out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
  }
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs one `sftp` batch; the time it took.
double sftp_batch(const SshdServer& server, const TestKey& key, const std::string& batch) {
  const auto t0 = Clock::now();
  auto r = run_program(
      {"sftp", "-q", "-i", key.private_path.string(), "-P", std::to_string(server.port()), "-o",
       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
       "-o", "LogLevel=ERROR", "-b", "-", SshdServer::user() + "@127.0.0.1"},
      batch);
  const double took = seconds_since(t0);
  if (r.exit_code != 0) {
    std::fprintf(stderr, "sftp failed: %s\n", r.output.c_str());
    std::exit(1);
  }
  return took;
}

bool same_file(const fs::path& a, const fs::path& b) {
  return read_local(a) == read_local(b);
}

}  // namespace

int main() {
  SshdServer server;
  auto key = server.make_key();
  server.authorize_key(key.public_line);
  RemoteDir remote;
  TempDir local;
  const fs::path source = local.path() / "source.bin";
  make_file(source);

  WorkerPool pool;
  auto ssh = login(server);
  auto sftp = open_sftp(ssh.get());
  SftpDriver ours(sftp.get(), pool);

  const double mib = static_cast<double>(kFileSize) / (1024 * 1024);
  double best[4] = {1e9, 1e9, 1e9, 1e9};  // ours up, ours down, sftp up, sftp down
  const double connect = sftp_batch(server, key, "pwd\n");
  for (int round = 0; round < 2; ++round) {
    auto t0 = Clock::now();
    if (!ours.upload(source.string(), remote.at("ours.bin"))) return 1;
    best[0] = std::min(best[0], seconds_since(t0));
    t0 = Clock::now();
    if (!ours.download(remote.at("ours.bin"), (local.path() / "ours.bin").string())) return 1;
    best[1] = std::min(best[1], seconds_since(t0));

    best[2] = std::min(
        best[2],
        sftp_batch(server, key, "put " + source.string() + " " + remote.at("theirs.bin") + "\n") -
            connect);
    best[3] = std::min(best[3], sftp_batch(server, key,
                                           "get " + remote.at("theirs.bin") + " " +
                                               (local.path() / "theirs.bin").string() + "\n") -
                                    connect);
  }
  if (!same_file(source, local.path() / "ours.bin") || !same_file(source, remote.at("ours.bin"))) {
    std::fprintf(stderr, "copy differs\n");
    return 1;
  }
  ssh::close_sftp(std::move(sftp));

  std::printf("file: %.0f MiB, best of 2 rounds, sftp connection time %.3f s subtracted\n", mib,
              connect);
  std::printf("upload:   tarvix %7.1f MiB/s   sftp %7.1f MiB/s   ratio %.2f\n", mib / best[0],
              mib / best[2], best[2] / best[0]);
  std::printf("download: tarvix %7.1f MiB/s   sftp %7.1f MiB/s   ratio %.2f\n", mib / best[1],
              mib / best[3], best[3] / best[1]);
  return 0;
}
