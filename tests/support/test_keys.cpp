/*
 * Runs ssh-keygen and reads both resulting files back, so a test has the key as text and as a
 * path. make_test_key works on a path the caller picks, while TestKeys::make numbers its files
 * key_1, key_2 and so on in its own temporary folder. The texts in a TestKey outlive that folder;
 * private_path does not.
 */
#include "support/test_keys.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/sshd_server.h"

namespace tarvix::testing {

namespace {

std::string key_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The -m argument of ssh-keygen; none for its own format.
const char* format_name(KeyFormat format) {
  switch (format) {
    case KeyFormat::Pkcs8:
      return "PKCS8";
    case KeyFormat::Pem:
      return "PEM";
    case KeyFormat::OpenSsh:
      break;
  }
  return nullptr;
}

}  // namespace

TestKey make_test_key(const std::filesystem::path& file, const std::string& type,
                      const std::string& passphrase, KeyFormat format) {
  // ssh-keygen would ask before replacing an existing file.
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".pub");
  TestKey key;
  key.private_path = file;
  // -N is passed even when the passphrase is empty: that means an unencrypted key and avoids a
  // prompt.
  std::vector<std::string> argv{"ssh-keygen", "-q", "-t",          type, "-N",
                                passphrase,   "-C", "tarvix-test", "-f", file.string()};
  if (const char* name = format_name(format)) {
    argv.push_back("-m");
    argv.push_back(name);
  }
  auto made = run_program(argv);
  if (made.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + made.output);
  key.private_text = key_file_text(file);
  // The trailing newline is stripped below; SshdServer::authorize_key puts one back.
  key.public_line = key_file_text(file.string() + ".pub");
  while (!key.public_line.empty() && key.public_line.back() == '\n') key.public_line.pop_back();
  return key;
}

TestKey TestKeys::make(const std::string& type, const std::string& passphrase, KeyFormat format) {
  return make_test_key(dir_.path() / ("key_" + std::to_string(++serial_)), type, passphrase,
                       format);
}

}  // namespace tarvix::testing
