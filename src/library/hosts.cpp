/*
 * Keeps the host rows of the library: insertion, editing, moving, soft deletion and lookup by id.
 * The auth type is checked before a statement runs, so refused input changes nothing. Field values
 * are bound by the shared record statements, and the functions here add the values that the input
 * does not carry. Group and position are changed together by a move, which also renumbers the
 * target group's other live hosts.
 */
#include "library/hosts.h"

#include <vector>

#include "db/sql_now.h"
#include "library/record_statements.h"
#include "library/sibling_order.h"
#include "library/statements.h"
#include "runtime/uuid.h"

namespace tarvix::library {

namespace {

// "Invalid auth_type: {}" unless the text is exactly one of the three methods.
Status check_auth_type(const std::string& auth_type) {
  // The comparison is case-sensitive: "Password" and an empty text are both refused.
  if (auth_type == "password" || auth_type == "key" || auth_type == "agent") return {};
  return fail("Invalid auth_type: " + auth_type);
}

}  // namespace

Result<records::Host> insert_host(db::Pool& pool, const records::HostInput& data) {
  const std::string id = new_uuid_v4();
  TRY_STATUS(check_auth_type(data.auth_type));
  // Soft-deleted hosts do not count towards the maximum, and a group without live hosts yields -1
  // instead of NULL.
  TRY_ASSIGN(std::int32_t sort_order,
             next_sort_order(pool,
                             "SELECT COALESCE(MAX(sort_order), -1) AS max_sort_order FROM hosts "
                             "WHERE group_id = ? AND deleted_at IS NULL",
                             {db::param(data.group_id)}));
  const auto& insert = host_statements().insert;
  // The placeholders are filled by position: the id first, then the fields of the input, then the
  // sort order. A change to the insert statement must keep this order.
  std::vector<db::Param> params{db::param(id)};
  append(params, insert.bound.params(data));
  params.push_back(db::param(sort_order));
  TRY_ASSIGN(db::Row row, pool.fetch_one(insert.sql, std::move(params)));
  return records::decode_host_row(std::move(row));
}

Status update_host(db::Pool& pool, const std::string& id, const records::HostInput& data) {
  TRY_STATUS(check_auth_type(data.auth_type));
  const auto& update = host_statements().update;
  std::vector<db::Param> params = update.bound.params(data);
  // The id comes after the fields because it fills the statement's last placeholder.
  params.push_back(db::param(id));
  return run_statement(pool, update.sql, std::move(params));
}

Status soft_delete_host(db::Pool& pool, const std::string& id) {
  // There is no test for a live row, so deleting a host again sets both times anew.
  return run_statement(pool,
                       "UPDATE hosts SET deleted_at = " TARVIX_SQL_NOW
                       ", "
                       "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                       {db::param(id)});
}

Status move_host(db::Pool& pool, const std::string& id, const std::string& new_group_id,
                 std::int32_t new_index) {
  // The moved host is left out, so a move within its own group works on the other hosts only: for
  // A, B, C and a move of A, the list is B, C.
  TRY_ASSIGN(auto siblings, fetch_ids(pool,
                                      "SELECT id FROM hosts WHERE group_id = ? AND id != ? AND "
                                      "deleted_at IS NULL ORDER BY sort_order",
                                      {db::param(new_group_id), db::param(id)}));
  // The moved host gets its group and number in one update, while the others only get a number.
  // Hosts left in the old group keep theirs, gaps included.
  return place_among_siblings(
      std::move(siblings), id, new_index,
      [&](std::int32_t k) {
        return run_statement(pool,
                             "UPDATE hosts SET group_id = ?, sort_order = ?, "
                             "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                             {db::param(new_group_id), db::param(k), db::param(id)});
      },
      [&](const std::string& sibling, std::int32_t k) {
        return run_statement(pool,
                             "UPDATE hosts SET sort_order = ?, "
                             "updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
                             {db::param(k), db::param(sibling)});
      });
}

Result<records::Host> find_host(db::Pool& pool, const std::string& id) {
  // The lookup does not filter on `deleted_at`, so a caller that needs a live host must look at
  // the record itself.
  TRY_ASSIGN(db::Row row, pool.fetch_one("SELECT * FROM hosts WHERE id = ?", {db::param(id)}));
  return records::decode_host_row(std::move(row));
}

}  // namespace tarvix::library
