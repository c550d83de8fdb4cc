#include "library/local_data.h"

#include "library/statements.h"
#include "records/ssh_key.h"

namespace tarvix::library {

Result<records::LocalData> read_local_data(db::Pool& pool) {
  records::LocalData data;
  TRY_ASSIGN(data.groups,
             db::fetch_all_as(pool, "SELECT * FROM groups", &records::decode_group_row));
  TRY_ASSIGN(data.hosts, db::fetch_all_as(pool, "SELECT * FROM hosts", &records::decode_host_row));
  TRY_ASSIGN(data.ssh_keys,
             db::fetch_all_as(pool, "SELECT * FROM ssh_keys", &records::decode_ssh_key_row));
  return data;
}

Status upsert_group(db::Pool& pool, const records::Group& g) {
  return run_statement(
      pool,
      "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at, deleted_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "name = excluded.name,\n"
      "parent_id = excluded.parent_id,\n"
      "sort_order = excluded.sort_order,\n"
      "updated_at = excluded.updated_at,\n"
      "deleted_at = excluded.deleted_at",
      {db::param(g.id), db::param(g.name), db::param(g.parent_id), db::param(g.sort_order),
       db::param(g.created_at), db::param(g.updated_at), db::param(g.deleted_at)});
}

Status upsert_host(db::Pool& pool, const records::Host& h) {
  return run_statement(
      pool,
      "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, key_path, "
      "key_id, require_biometrics, tunnel_type, sort_order, created_at, updated_at, deleted_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "group_id = excluded.group_id,\n"
      "name = excluded.name,\n"
      "hostname = excluded.hostname,\n"
      "port = excluded.port,\n"
      "username = excluded.username,\n"
      "auth_type = excluded.auth_type,\n"
      "key_path = excluded.key_path,\n"
      "key_id = excluded.key_id,\n"
      "require_biometrics = excluded.require_biometrics,\n"
      "tunnel_type = excluded.tunnel_type,\n"
      "sort_order = excluded.sort_order,\n"
      "updated_at = excluded.updated_at,\n"
      "deleted_at = excluded.deleted_at",
      {db::param(h.id), db::param(h.group_id), db::param(h.name), db::param(h.hostname),
       db::param(h.port), db::param(h.username), db::param(h.auth_type), db::param(h.key_path),
       db::param(h.key_id), db::param(h.require_biometrics), db::param(h.tunnel_type),
       db::param(h.sort_order), db::param(h.created_at), db::param(h.updated_at),
       db::param(h.deleted_at)});
}

}  // namespace tarvix::library
