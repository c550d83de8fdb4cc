// The backend's side of a huge folder: sftp_list of 200,000 names in one folder of the
// loopback OpenSSH server, through a session opened with connect_ssh; a folder just under both
// listing caps (999,000 names of 250 bytes) and a listing without end, both from a test double.
// The answer's parts are taken one after the other and let go, as the page takes them. Prints
// the time of each, the answer's size and how much the process grew while it ran.
// Usage: cmake --build build --target sftp_listing stalling_sftp_server && build/sftp_listing
//        [names]   (needs root: it starts sshd on loopback and makes its login user)
//
// Figures (8-core machine shared with other builds, load about 25, RelWithDebInfo, 2026-12-17):
//   200000 names: sftp_list answered in 4.6 s (best of 3), 32.2 MiB of JSON, the process grew
//     by at most 6.4 MiB (131.2 MiB when the listing was answered whole)
//   at the cap: answered in 14.5 s, 541.1 MiB of JSON, the process grew by at most 6.3 MiB
//     (13.2 s and 1641.1 MiB when answered whole)
//   a listing without end: answered "Failed to list directory: Limit exceeded: ..." after
//     1.9 s, the process grew by at most 3.3 MiB
// Nearly all of the time is the server reading and describing the names, 100 a reply, and
// the SSH channel carrying them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ipc/answer_pages.h"
#include "sftp/client.h"
#include "support/process_memory.h"
#include "support/sftp_remote.h"
#include "support/ssh_test_env.h"

using namespace tarvix::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 3;
// Just under both caps: the folder a server can make the program list whole.
constexpr std::size_t kCapNames = 999000;
constexpr std::size_t kCapNameBytes = 250;

double mib(double bytes) {
  return bytes / 1048576.0;
}

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// Empty files named like a photo folder's, owned by the server's login user.
void fill_folder(const RemoteDir& dir, std::size_t names) {
  struct stat owner {};
  if (::stat(dir.path().c_str(), &owner) != 0) give_up("no folder");
  char name[64];
  for (std::size_t i = 0; i < names; ++i) {
    std::snprintf(name, sizeof name, "IMG_%07zu_2026-12-16_holiday.jpg", i);
    const int fd = ::open((dir.path() / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || fchown(fd, owner.st_uid, owner.st_gid) != 0) give_up("cannot make the folder");
    ::close(fd);
  }
}

struct Run {
  double seconds = 0;
  std::size_t answer_bytes = 0;
  std::size_t grew = 0;  // peak resident size above the start, in bytes
  std::string error;
};

// One sftp_list, with the process's peak size sampled while it runs.
Run list_once(SshTestEnv& env, const std::string& id, const std::string& path) {
  std::atomic<bool> done{false};
  const std::size_t before = resident_bytes();
  std::size_t peak = before;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, resident_bytes());
      std::this_thread::sleep_for(2ms);
    }
  });
  const auto t0 = Clock::now();
  Run run;
  auto r = env.harness().invoke_in_parts("sftp_list", {{"sessionId", id}, {"path", path}});
  if (r) {
    run.answer_bytes = r->text.size();
    // The parts are taken one after the other and let go, as the page takes them.
    for (bool last = !r->more; !last;) {
      auto part = r->more->next();
      if (!part) {
        run.error = part.error();
        break;
      }
      run.answer_bytes += part->array.size();
      last = part->last;
    }
  } else {
    run.error = r.error();
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  done = true;
  sampler.join();
  run.grew = peak - before;
  return run;
}

std::string connected_session(SshTestEnv& env) {
  env.trust_server_key();
  const std::string id = env.connect(env.add_password_host());
  if (!env.wait_status(id, "connected")) give_up("the session did not connect");
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t names = argc > 1 ? std::stoul(argv[1]) : 200000;
  {
    SshTestEnv env;
    RemoteDir folder;
    fill_folder(folder, names);
    const std::string id = connected_session(env);
    Run best;
    best.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      Run run = list_once(env, id, folder.path().string());
      if (!run.error.empty()) give_up("sftp_list: " + run.error);
      if (run.seconds < best.seconds) best = run;
    }
    std::printf(
        "%zu names: sftp_list answered in %.3f s (best of %d), %.1f MiB of JSON, the process "
        "grew by at most %.1f MiB\n",
        names, best.seconds, kRounds, mib(static_cast<double>(best.answer_bytes)),
        mib(static_cast<double>(best.grew)));
    env.disconnect(id);
  }
  {
    SshdOptions sshd;
    sshd.sftp = false;
    sshd.extra_config = {"Subsystem sftp " + std::string(TARVIX_BINARY_DIR) +
                         "/fixtures/bin/stalling_sftp_server large-listing " +
                         std::to_string(kCapNames) + " " + std::to_string(kCapNameBytes)};
    SshTestEnv env(sshd);
    const std::string id = connected_session(env);
    Run run = list_once(env, id, "/many");
    if (!run.error.empty()) give_up("sftp_list at the cap: " + run.error);
    std::printf(
        "at the cap, %zu names of %zu bytes: sftp_list answered in %.3f s, %.1f MiB of JSON, "
        "the process grew by at most %.1f MiB\n",
        kCapNames, kCapNameBytes, run.seconds, mib(static_cast<double>(run.answer_bytes)),
        mib(static_cast<double>(run.grew)));
    env.disconnect(id);
  }
  {
    SshdOptions sshd;
    sshd.sftp = false;
    sshd.extra_config = {"Subsystem sftp " + std::string(TARVIX_BINARY_DIR) +
                         "/fixtures/bin/stalling_sftp_server endless-listing"};
    SshTestEnv env(sshd);
    const std::string id = connected_session(env);
    const std::size_t before = resident_bytes();
    Run run = list_once(env, id, "/endless");
    std::printf(
        "a listing without end: answered \"%s\" after %.3f s, the process grew by at most "
        "%.1f MiB and keeps %.1f MiB of it\n",
        run.error.c_str(), run.seconds, mib(static_cast<double>(run.grew)),
        mib(static_cast<double>(resident_bytes()) - static_cast<double>(before)));
    env.disconnect(id);
  }
  return 0;
}
