/*
 * Starts a server program from the build directory, waits on its standard output for a sign of
 * life, and separately stores a host whose password and key are already in place for connecting to
 * such a server.
 */
#include "support/server_double.h"

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace tarvix::testing {

platform::ChildProcess start_server_double(const std::string& program,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> argv{
      (std::filesystem::path(TARVIX_BINARY_DIR) / "fixtures" / "bin" / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::SpawnOptions options;
  options.stdout_mode = platform::StreamMode::Pipe;
  auto started = platform::ChildProcess::spawn(argv, options);
  if (!started.child) throw std::runtime_error("cannot start " + program);
  pollfd ready{started.child->stdout_fd(), POLLIN, 0};
  char line[16] = {};
  // The first output within 10 s counts as ready, whatever its text. A timeout, or a stream that
  // ends because the program exited, throws.
  if (poll(&ready, 1, 10000) != 1 || ::read(ready.fd, line, sizeof line - 1) <= 0) {
    throw std::runtime_error(program + " did not start");
  }
  return std::move(*started.child);
}

std::string public_key_blob(const std::filesystem::path& pub) {
  std::ifstream in(pub);
  // The file holds "type blob comment", so the first word is read only to be skipped. An
  // unreadable file gives an empty blob.
  std::string type, blob;
  in >> type >> blob;
  return blob;
}

Result<std::string> add_trusted_double_host(SshTestEnv& env, std::uint16_t port,
                                            const std::filesystem::path& ed25519_pub) {
  HostRow row;
  row.port = port;
  const std::string host = env.add_host(row);
  (void)env.harness().memory_secrets().set_secret("tarvix", host, "any password");
  auto trusted = env.pool().execute(
      "INSERT INTO known_hosts (host_key_id, algorithm, fingerprint, public_key) "
      "VALUES (?, 'ssh-ed25519', 'preset', ?)",
      {db::param("127.0.0.1:" + std::to_string(port)), db::param(public_key_blob(ed25519_pub))});
  if (!trusted) return std::move(trusted).take_error();
  return host;
}

}  // namespace tarvix::testing
