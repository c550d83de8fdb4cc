// A new or changed SSH key with its secrets, as the key vault sends it. The secrets exist
// in the backend only here, on their way to the credential store.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/read.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct SshKeyInput {
  // Wipes the key text and passphrase of every copy (copies stand in for moves).
  ~SshKeyInput();

  std::string name;
  std::optional<std::string> username;
  std::string private_key;
  std::optional<std::string> passphrase;

  bool operator==(const SshKeyInput&) const = default;
};

// The input's fields in declaration order: JSON key and type of each (none is a column).
std::span<const FieldSpec<SshKeyInput>> ssh_key_input_fields();

// The input from a JSON object or an array of exactly 4 elements, or the reader's
// reason text (which never quotes a secret that was read).
Result<SshKeyInput> read_ssh_key_input_json(const json::Value& value);

}  // namespace tarvix::records

template <>
struct tarvix::json::FromJson<tarvix::records::SshKeyInput> {
  static Result<tarvix::records::SshKeyInput> read(const Value& v) {
    return tarvix::records::read_ssh_key_input_json(v);
  }
};
