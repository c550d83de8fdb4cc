/*
 * Keeps one Dropbear process running for a test's lifetime. The constructor prepares the login
 * user, makes a host key, reads its public half and launches the server on a free port. A
 * successful launch leaves the process in child_, which stop() and session_processes() go by. The
 * log is a file in the temporary folder, so log() and failures() still work after stop().
 */
#include "support/dropbear_server.h"

#include <sstream>
#include <stdexcept>

#include "support/server_processes.h"
#include "support/sshd_server.h"

namespace tarvix::testing {

namespace {

const char* const kDropbear = "/usr/sbin/dropbear";

// The blob of the "ssh-ed25519 <blob> <comment>" line that dropbearkey prints.
std::string public_blob(const std::string& printed) {
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    // Skips whatever else the tool prints; "ssh-ed25519 AAAA me@host" gives "AAAA".
    if (!line.starts_with("ssh-ed25519 ")) continue;
    std::istringstream fields(line);
    std::string type, blob;
    fields >> type >> blob;
    return blob;
  }
  throw std::runtime_error("dropbearkey printed no public key: " + printed);
}

}  // namespace

DropbearServer::DropbearServer() {
  ensure_test_user();
  const auto key = (dir_.path() / "host_ed25519").string();
  auto made = run_program({"dropbearkey", "-t", "ed25519", "-f", key});
  if (made.exit_code != 0) throw std::runtime_error("dropbearkey failed: " + made.output);
  public_key_ = public_blob(run_program({"dropbearkey", "-y", "-f", key}).output);
  // A port is only known to be free when it is picked, and another process can take it before the
  // server binds it, so each try picks a new one.
  for (int tries = 0; tries < 5; ++tries) {
    port_ = free_local_port();
    if (launch()) return;
  }
  throw std::runtime_error("dropbear did not start:\n" + log());
}

DropbearServer::~DropbearServer() {
  stop();
}

std::string DropbearServer::host_key_id() const {
  return "127.0.0.1:" + std::to_string(port_);
}

bool DropbearServer::launch() {
  // -F -E: in the foreground, logging to the file; -m -w: no motd, no root logins.
  child_ = start_listening_server(
      {kDropbear, "-F", "-E", "-m", "-w", "-r", (dir_.path() / "host_ed25519").string(), "-p",
       "127.0.0.1:" + std::to_string(port_), "-P", (dir_.path() / "dropbear.pid").string()},
      dir_.path() / "dropbear.log", port_);
  return child_.has_value();
}

void DropbearServer::stop() {
  // Lets a test stop the server itself: the destructor's call then finds no child and does
  // nothing.
  if (!child_) return;
  kill_tree(*child_);
  child_.reset();
}

std::string DropbearServer::log() const {
  return read_text_file(dir_.path() / "dropbear.log");
}

std::string DropbearServer::failures() const {
  std::istringstream lines(log());
  std::string line, found;
  while (std::getline(lines, line)) {
    const bool exit = line.find("Exit (") != std::string::npos;
    const bool goodbye = line.find("Disconnect received") != std::string::npos;
    // "Exit (" counts only on a line without "Disconnect received", while a failed assertion
    // counts whatever else its line says.
    if (line.find("Failed assertion") != std::string::npos || (exit && !goodbye)) {
      found += line + "\n";
    }
  }
  return found;
}

std::size_t DropbearServer::session_processes() const {
  return child_ ? descendants(child_->pid()).size() : 0;
}

}  // namespace tarvix::testing
