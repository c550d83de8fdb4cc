// An SSH key record: one row of `ssh_keys`. The key text and passphrase are never part
// of it; they live in the credential store under the record's id.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "db/pool.h"
#include "json/write.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct SshKey {
  std::string id;
  std::string name;
  std::optional<std::string> username;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;

  bool operator==(const SshKey&) const = default;
};

// The key record's fields in declaration order: JSON key, column and type of each.
std::span<const FieldSpec<SshKey>> ssh_key_fields();

// Writes the key record as a JSON object, every field in declaration order.
void write_json(json::Writer& w, const SshKey& key);
// Appends the key record's JSON object to `out`.
void write_ssh_key_json(const SshKey& key, std::string& out);

// The key record from a whole `ssh_keys` row, or the database layer's decoding error.
Result<SshKey> decode_ssh_key_row(db::Row row);

}  // namespace tarvix::records
