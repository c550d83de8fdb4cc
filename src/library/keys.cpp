/*
 * Stores the SSH key records and clears hosts' links to them. Local edits stamp `updated_at` with
 * the current time, while the functions for synced keys take their values from the payload or
 * leave the hosts' time alone. Deleting a key and unlinking it from hosts are separate steps, so a
 * caller that wants both must call both.
 */
#include "library/keys.h"

#include "db/sql_now.h"
#include "library/record_statements.h"
#include "library/statements.h"

namespace tarvix::library {

Result<std::vector<records::SshKey>> live_keys(db::Pool& pool) {
  return db::fetch_all_as(
      pool, "SELECT * FROM ssh_keys WHERE deleted_at IS NULL ORDER BY created_at DESC",
      &records::decode_ssh_key_row);
}

Result<records::SshKey> insert_key(db::Pool& pool, const std::string& id, const std::string& name,
                                   const std::optional<std::string>& username) {
  // The record only carries values to the statement's bindings; the result is decoded from the row
  // the database gives back.
  records::SshKey key;
  key.id = id;
  key.name = name;
  key.username = username;
  const auto& insert = key_statements().insert;
  TRY_ASSIGN(db::Row row, pool.fetch_one(insert.sql, insert.bound.params(key)));
  return records::decode_ssh_key_row(std::move(row));
}

Status update_key(db::Pool& pool, const std::string& id, const std::string& name,
                  const std::optional<std::string>& username) {
  // The record's id stays unset here, because the id that selects the row is bound separately as
  // the last parameter.
  records::SshKey key;
  key.name = name;
  key.username = username;
  const auto& update = key_statements().update;
  std::vector<db::Param> params = update.bound.params(key);
  params.push_back(db::param(id));
  return run_statement(pool, update.sql, std::move(params));
}

// Soft-deleted hosts are matched too, so no host row keeps the link. A key that no host uses
// changes nothing.
Status unlink_key_from_hosts(db::Pool& pool, const std::string& id) {
  return run_statement(pool,
                       "UPDATE hosts SET key_id = NULL, "
                       "updated_at = " TARVIX_SQL_NOW " WHERE key_id = ?",
                       {db::param(id)});
}

Status soft_delete_key(db::Pool& pool, const std::string& id) {
  // Only the key's own row is touched; hosts that name it keep their `key_id`.
  return run_statement(pool,
                       "UPDATE ssh_keys SET deleted_at = " TARVIX_SQL_NOW
                       ", updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                       {db::param(id)});
}

Result<records::SshKey> find_key(db::Pool& pool, const std::string& id) {
  TRY_ASSIGN(db::Row row, pool.fetch_one("SELECT * FROM ssh_keys WHERE id = ?", {db::param(id)}));
  return records::decode_ssh_key_row(std::move(row));
}

Status unlink_synced_key_from_hosts(db::Pool& pool, const std::string& id) {
  return run_statement(pool, "UPDATE hosts SET key_id = NULL WHERE key_id = ?", {db::param(id)});
}

// Whether a key is stored as deleted or live is decided by which of the two upserts the caller
// picks; neither looks at the payload to choose.
Status upsert_key_tombstone(db::Pool& pool, const records::CloudSshKeyPayload& key) {
  const auto& upsert = key_statements().upsert_tombstone;
  return run_statement(pool, upsert.sql, upsert.bound.params(key));
}

Status upsert_live_key(db::Pool& pool, const records::CloudSshKeyPayload& key) {
  const auto& upsert = key_statements().upsert_live;
  return run_statement(pool, upsert.sql, upsert.bound.params(key));
}

}  // namespace tarvix::library
