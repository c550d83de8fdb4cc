/*
 * Carries out the page's group commands by reading arguments, fetching the database pool and
 * calling the library functions that do the work. Arguments are read first, so a missing or
 * mistyped one fails before the database is involved. Reading the tree and creating a group answer
 * with JSON; the other commands answer null.
 */
#include "commands/groups.h"

#include <cstdint>
#include <optional>
#include <string>

#include "library/group_tree.h"
#include "library/groups.h"
#include "records/group.h"
#include "records/json_text.h"

namespace tarvix::commands {

CommandResult get_groups_tree(CommandContext& ctx) {
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(auto tree, library::load_group_tree(*pool));
  std::string out;
  records::write_group_tree_json(tree, out);
  return JsonText{std::move(out)};
}

CommandResult create_group(CommandContext& ctx) {
  TRY_ASSIGN(auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN(auto parent_id, ctx.args.get<std::optional<std::string>>("parentId"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(records::Group group, library::insert_group(*pool, name, parent_id));
  return JsonText{records::to_json(group)};
}

CommandResult update_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(library::rename_group(*pool, id, name));
  return json_null();
}

CommandResult delete_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  // The transaction makes the deletion's statements take effect together or not at all. They must
  // go through tx, since work sent to the outer pool would not belong to it.
  TRY_STATUS(pool->transaction([&](db::Pool& tx) { return library::soft_delete_group(tx, id); }));
  return json_null();
}

CommandResult move_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  // The parent is optional here, so a group can be moved without naming one, while the index is
  // required and must fit in 32 bits.
  TRY_ASSIGN(auto new_parent_id, ctx.args.get<std::optional<std::string>>("newParentId"));
  TRY_ASSIGN(auto new_index, ctx.args.get<std::int32_t>("newIndex"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction(
      [&](db::Pool& tx) { return library::move_group(tx, id, new_parent_id, new_index); }));
  return json_null();
}

}  // namespace tarvix::commands
