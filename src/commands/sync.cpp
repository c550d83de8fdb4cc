/*
 * Answers the sync commands with not_implemented and the command's name, once their arguments have
 * been read and the user's database has been found. A bad argument is therefore reported first,
 * then a missing database. No stored data is read or changed.
 */
#include "commands/sync.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult prepare_key_for_sync(CommandContext& ctx) {
  // Read for its error alone, hence the unused marker; the same goes for the pool.
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("prepare_key_for_sync");
}

CommandResult import_synced_key(CommandContext& ctx) {
  // Taken raw, so its shape is not matched against a record type here.
  TRY_ASSIGN([[maybe_unused]] auto payload, ctx.args.raw("payload"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("import_synced_key");
}

CommandResult get_local_data(CommandContext& ctx) {
  // With no arguments to read, a missing database is the one error that can come before the final
  // answer.
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("get_local_data");
}

CommandResult upsert_local_groups(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto groups, ctx.args.raw("groups"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("upsert_local_groups");
}

CommandResult upsert_local_hosts(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hosts, ctx.args.raw("hosts"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("upsert_local_hosts");
}

}  // namespace tarvix::commands
