/*
 * Carries out the page's host commands, each reading its arguments, then taking the database pool
 * and calling the library. The first failing step ends the command with its error. Creating a host
 * answers with the stored record as JSON; the others answer null.
 */
#include "commands/hosts.h"

#include <cstdint>
#include <string>

#include "library/hosts.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/json_text.h"

namespace tarvix::commands {

CommandResult create_host(CommandContext& ctx) {
  TRY_ASSIGN(auto data, ctx.args.get<records::HostInput>("data"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(records::Host host, library::insert_host(*pool, data));
  return JsonText{records::to_json(host)};
}

CommandResult update_host(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto data, ctx.args.get<records::HostInput>("data"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(library::update_host(*pool, id, data));
  return json_null();
}

CommandResult delete_host(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(library::soft_delete_host(*pool, id));
  return json_null();
}

CommandResult move_host(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  // The target group is a plain string, not an optional one: unlike a group's parent, it has to be
  // given.
  TRY_ASSIGN(auto new_group_id, ctx.args.get<std::string>("newGroupId"));
  TRY_ASSIGN(auto new_index, ctx.args.get<std::int32_t>("newIndex"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  // The move runs as one transaction, so an error inside it leaves no half-finished reordering;
  // the library call must use tx for that to hold.
  TRY_STATUS(pool->transaction(
      [&](db::Pool& tx) { return library::move_host(tx, id, new_group_id, new_index); }));
  return json_null();
}

}  // namespace tarvix::commands
