// Key pairs made with ssh-keygen at test time.
#pragma once

#include <filesystem>
#include <string>

#include "support/backend_harness.h"

namespace tarvix::testing {

// A key pair made with ssh-keygen.
struct TestKey {
  std::string private_text;  // the private key file's text
  std::string public_line;   // "type base64 comment"
  std::filesystem::path private_path;
};

enum class KeyFormat { OpenSsh, Pkcs8, Pem };

// Makes the key pair at `file` (and `file`.pub); throws when ssh-keygen fails.
TestKey make_test_key(const std::filesystem::path& file, const std::string& type,
                      const std::string& passphrase, KeyFormat format = KeyFormat::OpenSsh);

// Key pairs in a folder of their own, removed with it.
class TestKeys {
 public:
  TestKey make(const std::string& type, const std::string& passphrase = "",
               KeyFormat format = KeyFormat::OpenSsh);

 private:
  TempDir dir_;
  int serial_ = 0;
};

}  // namespace tarvix::testing
