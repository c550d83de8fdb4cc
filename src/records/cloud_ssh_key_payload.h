// An SSH key record as it travels to and from the cloud: the plain record fields plus
// the key text and passphrase encrypted under the sync key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/read.h"
#include "json/write.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct CloudSshKeyPayload {
  std::string id;
  std::string name;
  std::optional<std::string> username;
  std::optional<std::string> encrypted_key_content;
  std::optional<std::string> encrypted_passphrase;
  std::optional<std::string> key_nonce;
  std::optional<std::string> passphrase_nonce;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;

  bool operator==(const CloudSshKeyPayload&) const = default;
};

// The payload's fields in declaration order: JSON key, type and, for the key record's
// own fields, their `ssh_keys` column.
std::span<const FieldSpec<CloudSshKeyPayload>> cloud_ssh_key_payload_fields();

// Writes the payload as a JSON object, every field in declaration order, empty ones null.
void write_json(json::Writer& w, const CloudSshKeyPayload& payload);

// The payload from a JSON object or an array of exactly 10 elements, or the reader's
// reason text.
Result<CloudSshKeyPayload> read_cloud_ssh_key_payload_json(const json::Value& value);

}  // namespace tarvix::records

template <>
struct tarvix::json::FromJson<tarvix::records::CloudSshKeyPayload> {
  static Result<tarvix::records::CloudSshKeyPayload> read(const Value& v) {
    return tarvix::records::read_cloud_ssh_key_payload_json(v);
  }
};
