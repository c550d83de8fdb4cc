/*
 * Reads the three library tables whole for sync and writes single groups and hosts back through
 * their upsert statements.
 */
#include "library/local_data.h"

#include "library/record_statements.h"
#include "library/statements.h"
#include "records/ssh_key.h"

namespace tarvix::library {

Result<records::LocalData> read_local_data(db::Pool& pool) {
  records::LocalData data;
  // No filter on `deleted_at`: deletions have to reach sync as rows. If one of the reads fails,
  // its error is returned and the tables already read are dropped.
  TRY_ASSIGN(data.groups,
             db::fetch_all_as(pool, "SELECT * FROM groups", &records::decode_group_row));
  TRY_ASSIGN(data.hosts, db::fetch_all_as(pool, "SELECT * FROM hosts", &records::decode_host_row));
  TRY_ASSIGN(data.ssh_keys,
             db::fetch_all_as(pool, "SELECT * FROM ssh_keys", &records::decode_ssh_key_row));
  return data;
}

Status upsert_group(db::Pool& pool, const records::Group& g) {
  const auto& upsert = group_statements().upsert;
  return run_statement(pool, upsert.sql, upsert.bound.params(g));
}

Status upsert_host(db::Pool& pool, const records::Host& h) {
  const auto& upsert = host_statements().upsert;
  return run_statement(pool, upsert.sql, upsert.bound.params(h));
}

}  // namespace tarvix::library
