/*
 * Reads the local library out as one JSON text, and writes lists of groups or hosts into it. The
 * upserts parse the whole list before they ask for the database, then write it row by row in a
 * single transaction and answer null.
 */
#include "sync/local_data_commands.h"

#include <vector>

#include "library/local_data.h"
#include "records/group.h"
#include "records/host.h"
#include "records/json_text.h"
#include "records/local_data.h"
#include "records/ssh_key.h"

namespace tarvix::sync {

CommandResult get_local_data(CommandContext& ctx) {
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(auto data, library::read_local_data(*pool));
  return JsonText{records::write_local_data_json(data)};
}

CommandResult upsert_local_groups(CommandContext& ctx) {
  TRY_ASSIGN(auto groups, ctx.args.get<std::vector<records::Group>>("groups"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    for (const auto& g : groups) {
      // The first row that fails ends the loop and its error becomes the transaction's result; an
      // empty list succeeds.
      TRY_STATUS(library::upsert_group(tx, g));
    }
    return {};
  }));
  return json_null();
}

CommandResult upsert_local_hosts(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, ctx.args.get<std::vector<records::Host>>("hosts"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    for (const auto& h : hosts) {
      TRY_STATUS(library::upsert_host(tx, h));
    }
    return {};
  }));
  return json_null();
}

}  // namespace tarvix::sync
