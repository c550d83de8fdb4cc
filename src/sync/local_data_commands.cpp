#include "sync/local_data_commands.h"

#include "db/pool.h"
#include "records/group.h"
#include "records/host.h"
#include "records/json_text.h"
#include "records/local_data.h"
#include "records/ssh_key.h"

namespace tarvix::sync {

namespace {

using db::param;

constexpr const char* kUpsertGroup =
    "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at, deleted_at)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "name = excluded.name,\n"
    "parent_id = excluded.parent_id,\n"
    "sort_order = excluded.sort_order,\n"
    "updated_at = excluded.updated_at,\n"
    "deleted_at = excluded.deleted_at";

constexpr const char* kUpsertHost =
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
    "deleted_at = excluded.deleted_at";

}  // namespace

CommandResult get_local_data(CommandContext& ctx) {
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  records::LocalData data;
  TRY_ASSIGN(data.groups,
             db::fetch_all_as(*pool, "SELECT * FROM groups", &records::decode_group_row));
  TRY_ASSIGN(data.hosts, db::fetch_all_as(*pool, "SELECT * FROM hosts", &records::decode_host_row));
  TRY_ASSIGN(data.ssh_keys,
             db::fetch_all_as(*pool, "SELECT * FROM ssh_keys", &records::decode_ssh_key_row));
  return JsonText{records::write_local_data_json(data)};
}

CommandResult upsert_local_groups(CommandContext& ctx) {
  TRY_ASSIGN(auto groups, records::ipc_arg_group_list(ctx.args, "groups"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    for (const auto& g : groups) {
      TRY_STATUS(tx.execute(kUpsertGroup,
                            {param(g.id), param(g.name), param(g.parent_id), param(g.sort_order),
                             param(g.created_at), param(g.updated_at), param(g.deleted_at)}));
    }
    return {};
  }));
  return json_null();
}

CommandResult upsert_local_hosts(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, records::ipc_arg_host_list(ctx.args, "hosts"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    for (const auto& h : hosts) {
      TRY_STATUS(tx.execute(
          kUpsertHost,
          {param(h.id), param(h.group_id), param(h.name), param(h.hostname), param(h.port),
           param(h.username), param(h.auth_type), param(h.key_path), param(h.key_id),
           param(h.require_biometrics), param(h.tunnel_type), param(h.sort_order),
           param(h.created_at), param(h.updated_at), param(h.deleted_at)}));
    }
    return {};
  }));
  return json_null();
}

}  // namespace tarvix::sync
