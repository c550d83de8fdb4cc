/*
 * Uses one field table for three jobs: describing an SSH key record, writing it as JSON and
 * decoding it from a database row.
 */
#include "records/ssh_key.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

// Entries are made with column, not field, because their names also serve as columns of
// `ssh_keys`.
constexpr std::array kSshKeyFields{
    column<&SshKey::id>("id"),
    column<&SshKey::name>("name"),
    column<&SshKey::username>("username"),
    column<&SshKey::created_at>("created_at"),
    column<&SshKey::updated_at>("updated_at"),
    column<&SshKey::deleted_at>("deleted_at"),
};

}  // namespace

std::span<const FieldSpec<SshKey>> ssh_key_fields() {
  return kSshKeyFields;
}

void write_json(json::Writer& w, const SshKey& key) {
  write_record(w, key, kSshKeyFields);
}

void write_ssh_key_json(const SshKey& key, std::string& out) {
  json::Writer w(out);
  write_json(w, key);
}

Result<SshKey> decode_ssh_key_row(db::Row row) {
  return decode_record(row, kSshKeyFields);
}

}  // namespace tarvix::records
