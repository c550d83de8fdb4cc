#include "commands/groups.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/group_tree.h"
#include "commands/library_sql.h"
#include "commands/sibling_order.h"
#include "db/sql_now.h"
#include "records/group.h"
#include "records/json_text.h"
#include "runtime/uuid.h"

namespace tarvix::commands {

namespace {

// The given id, then its live descendants level by level (children in the database's
// order). Each id is taken once, so parent links that run in a circle end the walk.
Result<std::vector<std::string>> group_and_live_descendants(db::Pool& pool, const std::string& id) {
  std::vector<std::string> ids{id};
  std::unordered_set<std::string> seen{id};
  for (std::size_t cursor = 0; cursor < ids.size(); ++cursor) {
    TRY_ASSIGN(auto children,
               fetch_ids(pool, "SELECT id FROM groups WHERE parent_id = ? AND deleted_at IS NULL",
                         {db::param(ids[cursor])}));
    for (auto& child : children) {
      if (seen.insert(child).second) ids.push_back(std::move(child));
    }
  }
  return ids;
}

// Refuses a new parent that is `id` itself or lies below it. The walk up follows every
// group, soft-deleted ones included, and ends at the top, at a missing group, or where the
// parent links come back to a group already passed (a loop that `id` is not part of).
Status check_not_own_ancestor(db::Pool& pool, const std::string& id, const std::string& parent) {
  if (parent == id) return fail("Cannot move a group under itself");
  std::unordered_set<std::string> passed;
  std::string current = parent;
  while (true) {
    if (current == id) return fail("Cannot move a group under its own descendant");
    if (!passed.insert(current).second) return {};
    TRY_ASSIGN(auto row, pool.fetch_optional("SELECT parent_id FROM groups WHERE id = ?",
                                             {db::param(current)}));
    if (!row) return {};
    TRY_ASSIGN(auto next, row->optional_text("parent_id"));
    if (!next) return {};
    current = std::move(*next);
  }
}

}  // namespace

CommandResult get_groups_tree(CommandContext& ctx) {
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(auto tree, load_group_tree(*pool));
  std::string out;
  records::write_group_tree_json(tree, out);
  return JsonText{std::move(out)};
}

CommandResult create_group(CommandContext& ctx) {
  TRY_ASSIGN(auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN(auto parent_id, ctx.args.get<std::optional<std::string>>("parentId"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  const std::string id = new_uuid_v4();
  TRY_ASSIGN(std::int32_t sort_order,
             next_sort_order(*pool,
                             "SELECT COALESCE(MAX(sort_order), -1) AS max_sort_order FROM groups "
                             "WHERE parent_id IS ? AND deleted_at IS NULL",
                             {db::param(parent_id)}));
  TRY_ASSIGN(db::Row row,
             pool->fetch_one(
                 "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at, "
                 "deleted_at)\n"
                 "VALUES (?, ?, ?, ?, " TARVIX_SQL_NOW ", " TARVIX_SQL_NOW ", NULL)\n"
                 "RETURNING *",
                 {db::param(id), db::param(name), db::param(parent_id), db::param(sort_order)}));
  TRY_ASSIGN(records::Group group, records::decode_group_row(std::move(row)));
  return JsonText{records::to_json(group)};
}

CommandResult update_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(run_statement(
      *pool, "UPDATE groups SET name = ?, updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
      {db::param(name), db::param(id)}));
  return json_null();
}

CommandResult delete_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  // Statement by statement: a cascade stopped part way is completed by calling again.
  TRY_ASSIGN(auto ids, group_and_live_descendants(*pool, id));
  for (const auto& group_id : ids) {
    TRY_STATUS(run_statement(*pool,
                             "UPDATE hosts SET deleted_at = " TARVIX_SQL_NOW ", "
                             "updated_at = " TARVIX_SQL_NOW " "
                             "WHERE group_id = ? AND deleted_at IS NULL",
                             {db::param(group_id)}));
    TRY_STATUS(run_statement(*pool,
                             "UPDATE groups SET deleted_at = " TARVIX_SQL_NOW
                             ", updated_at = " TARVIX_SQL_NOW " "
                             "WHERE id = ?",
                             {db::param(group_id)}));
  }
  return json_null();
}

CommandResult move_group(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto new_parent_id, ctx.args.get<std::optional<std::string>>("newParentId"));
  TRY_ASSIGN(auto new_index, ctx.args.get<std::int32_t>("newIndex"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    if (new_parent_id) TRY_STATUS(check_not_own_ancestor(tx, id, *new_parent_id));
    TRY_ASSIGN(auto siblings,
               fetch_ids(tx,
                         "SELECT id FROM groups WHERE parent_id IS ? AND id != ? AND "
                         "deleted_at IS NULL ORDER BY sort_order",
                         {db::param(new_parent_id), db::param(id)}));
    return place_among_siblings(
        std::move(siblings), id, new_index,
        [&](std::int32_t k) {
          return run_statement(tx,
                               "UPDATE groups SET parent_id = ?, sort_order = ?, "
                               "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                               {db::param(new_parent_id), db::param(k), db::param(id)});
        },
        [&](const std::string& sibling, std::int32_t k) {
          return run_statement(tx,
                               "UPDATE groups SET sort_order = ?, "
                               "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                               {db::param(k), db::param(sibling)});
        });
  }));
  return json_null();
}

}  // namespace tarvix::commands
