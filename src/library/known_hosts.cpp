/*
 * Remembers one trusted key per host key id in the `known_hosts` table, looked up by
 * `find_trusted` and written by `trust`. Comparing a server's key with the stored one is left to
 * the caller.
 */
#include "library/known_hosts.h"

#include "db/sql_now.h"

namespace tarvix::library {

Result<std::optional<TrustedKey>> find_trusted(db::Pool& pool, const std::string& host_key_id) {
  TRY_ASSIGN(auto row, pool.fetch_optional(
                           "SELECT fingerprint, public_key FROM known_hosts WHERE host_key_id = ?",
                           {db::param(host_key_id)}));
  // An unknown host is a success with an empty optional, so callers can tell it from a failed
  // read.
  if (!row) return std::optional<TrustedKey>();
  TRY_ASSIGN(std::string public_key, row->take_text("public_key"));
  TRY_ASSIGN(std::string fingerprint, row->take_text("fingerprint"));
  return std::optional<TrustedKey>(TrustedKey{std::move(fingerprint), std::move(public_key)});
}

Status trust(db::Pool& pool, const std::string& host_key_id, const std::string& algorithm,
             const std::string& fingerprint, const std::string& public_key) {
  // `excluded` names the values of the refused insert, so a second call for the same id overwrites
  // the row in a single statement.
  TRY_STATUS(pool.execute(
      "INSERT INTO known_hosts (host_key_id, algorithm, fingerprint, public_key, updated_at) "
      "VALUES (?, ?, ?, ?, " TARVIX_SQL_NOW
      ") "
      "ON CONFLICT(host_key_id) DO UPDATE SET algorithm = excluded.algorithm, "
      "fingerprint = excluded.fingerprint, public_key = excluded.public_key, "
      "updated_at = excluded.updated_at",
      {db::param(host_key_id), db::param(algorithm), db::param(fingerprint),
       db::param(public_key)}));
  return {};
}

}  // namespace tarvix::library
