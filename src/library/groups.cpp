/*
 * Keeps the group rows of the library: insertion, renaming, moving and soft deletion, each as SQL
 * on the given pool. Two walks over the `parent_id` links support this: one goes down to gather
 * what a deletion must cover, the other goes up to keep a move from closing a loop. Both remember
 * the ids they have passed, so damaged links cannot make them run forever. Order among siblings
 * lives in `sort_order`, which insertion derives from the live siblings and a move rewrites for
 * the target list.
 */
#include "library/groups.h"

#include <unordered_set>
#include <vector>

#include "db/sql_now.h"
#include "library/record_statements.h"
#include "library/sibling_order.h"
#include "library/statements.h"
#include "runtime/uuid.h"

namespace tarvix::library {

namespace {

// The given id, then its live descendants level by level (children in the database's
// order). Each id is taken once, so parent links that run in a circle end the walk.
Result<std::vector<std::string>> group_and_live_descendants(db::Pool& pool, const std::string& id) {
  // The list is both the result and the work queue: `cursor` reads it while new children are
  // appended. For A with children B and C, and D under B, it grows from A to A, B, C and then A,
  // B, C, D.
  std::vector<std::string> ids{id};
  std::unordered_set<std::string> seen{id};
  for (std::size_t cursor = 0; cursor < ids.size(); ++cursor) {
    TRY_ASSIGN(auto children,
               fetch_ids(pool, "SELECT id FROM groups WHERE parent_id = ? AND deleted_at IS NULL",
                         {db::param(ids[cursor])}));
    for (auto& child : children) {
      // The set takes a copy first; only then may the id be moved into the list.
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
    // Reaching `id` on the way up means the new parent lies below it. With A above B above C,
    // moving A under C walks C, B, A and is refused here.
    if (current == id) return fail("Cannot move a group under its own descendant");
    if (!passed.insert(current).second) return {};
    TRY_ASSIGN(auto row, pool.fetch_optional("SELECT parent_id FROM groups WHERE id = ?",
                                             {db::param(current)}));
    if (!row) return {};
    TRY_ASSIGN(auto next, row->optional_text("parent_id"));
    // A group without a parent is the top of the chain, and `id` was not on the way to it.
    if (!next) return {};
    current = std::move(*next);
  }
}

}  // namespace

Result<records::Group> insert_group(db::Pool& pool, const std::string& name,
                                    const std::optional<std::string>& parent_id) {
  const std::string id = new_uuid_v4();
  // `IS ?` also matches when the parent is NULL, where `= ?` would find no top-level group.
  // COALESCE turns the NULL maximum of an empty list into -1.
  TRY_ASSIGN(std::int32_t sort_order,
             next_sort_order(pool,
                             "SELECT COALESCE(MAX(sort_order), -1) AS max_sort_order FROM groups "
                             "WHERE parent_id IS ? AND deleted_at IS NULL",
                             {db::param(parent_id)}));
  records::Group group;
  group.id = id;
  group.name = name;
  group.parent_id = parent_id;
  group.sort_order = sort_order;
  const auto& insert = group_statements().insert;
  // The insert is run as a query that yields its row, so the caller gets the group as stored, not
  // the record filled in above.
  TRY_ASSIGN(db::Row row, pool.fetch_one(insert.sql, insert.bound.params(group)));
  return records::decode_group_row(std::move(row));
}

Status rename_group(db::Pool& pool, const std::string& id, const std::string& name) {
  return run_statement(pool,
                       "UPDATE groups SET name = ?, updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                       {db::param(name), db::param(id)});
}

Status soft_delete_group(db::Pool& pool, const std::string& id) {
  TRY_ASSIGN(auto ids, group_and_live_descendants(pool, id));
  for (const auto& group_id : ids) {
    // Hosts that were deleted earlier are left out and keep their own deletion time.
    TRY_STATUS(run_statement(pool,
                             "UPDATE hosts SET deleted_at = " TARVIX_SQL_NOW ", "
                             "updated_at = " TARVIX_SQL_NOW " "
                             "WHERE group_id = ? AND deleted_at IS NULL",
                             {db::param(group_id)}));
    TRY_STATUS(run_statement(pool,
                             "UPDATE groups SET deleted_at = " TARVIX_SQL_NOW
                             ", updated_at = " TARVIX_SQL_NOW " "
                             "WHERE id = ?",
                             {db::param(group_id)}));
  }
  return {};
}

Status move_group(db::Pool& pool, const std::string& id,
                  const std::optional<std::string>& new_parent_id, std::int32_t new_index) {
  // A move to the top level needs no check, since nothing lies above it.
  if (new_parent_id) TRY_STATUS(check_not_own_ancestor(pool, id, *new_parent_id));
  // The moved group is left out even if it already has this parent, so `new_index` counts
  // positions without it: moving B within A, B, C works on the list A, C.
  TRY_ASSIGN(auto siblings, fetch_ids(pool,
                                      "SELECT id FROM groups WHERE parent_id IS ? AND id != ? AND "
                                      "deleted_at IS NULL ORDER BY sort_order",
                                      {db::param(new_parent_id), db::param(id)}));
  // Only the moved group gets a new parent; its siblings already have it and need just their
  // number. Groups left behind under the old parent are not renumbered, and a gap there does not
  // disturb their order.
  return place_among_siblings(
      std::move(siblings), id, new_index,
      [&](std::int32_t k) {
        return run_statement(pool,
                             "UPDATE groups SET parent_id = ?, sort_order = ?, "
                             "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                             {db::param(new_parent_id), db::param(k), db::param(id)});
      },
      [&](const std::string& sibling, std::int32_t k) {
        return run_statement(pool,
                             "UPDATE groups SET sort_order = ?, "
                             "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                             {db::param(k), db::param(sibling)});
      });
}

}  // namespace tarvix::library
