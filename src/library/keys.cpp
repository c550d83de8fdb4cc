#include "library/keys.h"

#include "db/sql_now.h"
#include "library/statements.h"

namespace tarvix::library {

Result<std::vector<records::SshKey>> live_keys(db::Pool& pool) {
  return db::fetch_all_as(
      pool, "SELECT * FROM ssh_keys WHERE deleted_at IS NULL ORDER BY created_at DESC",
      &records::decode_ssh_key_row);
}

Result<records::SshKey> insert_key(db::Pool& pool, const std::string& id, const std::string& name,
                                   const std::optional<std::string>& username) {
  TRY_ASSIGN(db::Row row,
             pool.fetch_one(
                 "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, deleted_at)\n"
                 "VALUES (?, ?, ?, " TARVIX_SQL_NOW ", " TARVIX_SQL_NOW ", NULL)\n"
                 "RETURNING *",
                 {db::param(id), db::param(name), db::param(username)}));
  return records::decode_ssh_key_row(std::move(row));
}

Status update_key(db::Pool& pool, const std::string& id, const std::string& name,
                  const std::optional<std::string>& username) {
  return run_statement(pool,
                       "UPDATE ssh_keys SET name = ?, username = ?, "
                       "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                       {db::param(name), db::param(username), db::param(id)});
}

Status unlink_key_from_hosts(db::Pool& pool, const std::string& id) {
  return run_statement(pool,
                       "UPDATE hosts SET key_id = NULL, "
                       "updated_at = " TARVIX_SQL_NOW " WHERE key_id = ?",
                       {db::param(id)});
}

Status soft_delete_key(db::Pool& pool, const std::string& id) {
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

Status upsert_key_tombstone(db::Pool& pool, const records::CloudSshKeyPayload& key) {
  return run_statement(
      pool,
      "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, "
      "deleted_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "name = excluded.name,\n"
      "username = excluded.username,\n"
      "updated_at = excluded.updated_at,\n"
      "deleted_at = excluded.deleted_at",
      {db::param(key.id), db::param(key.name), db::param(key.username), db::param(key.created_at),
       db::param(key.updated_at), db::param(key.deleted_at)});
}

Status upsert_live_key(db::Pool& pool, const records::CloudSshKeyPayload& key) {
  return run_statement(pool,
                       "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, "
                       "deleted_at)\n"
                       "VALUES (?, ?, ?, ?, ?, NULL)\n"
                       "ON CONFLICT(id) DO UPDATE SET\n"
                       "name = excluded.name,\n"
                       "username = excluded.username,\n"
                       "updated_at = excluded.updated_at,\n"
                       "deleted_at = NULL",
                       {db::param(key.id), db::param(key.name), db::param(key.username),
                        db::param(key.created_at), db::param(key.updated_at)});
}

}  // namespace tarvix::library
