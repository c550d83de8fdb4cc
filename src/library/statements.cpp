/*
 * Runs SQL on a pool and turns the rows into plain values, passing on the first error.
 */
#include "library/statements.h"

namespace tarvix::library {

Result<std::int32_t> next_sort_order(db::Pool& pool, std::string_view sql,
                                     std::vector<db::Param> params) {
  TRY_ASSIGN(db::Row row, pool.fetch_one(sql, std::move(params)));
  TRY_ASSIGN(std::int32_t highest, row.int32("max_sort_order"));
  // An empty list answers -1 and so starts at 0. Adding as unsigned avoids signed overflow: the
  // highest 32-bit value wraps to the lowest.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(highest) + 1u);
}

Status run_statement(db::Pool& pool, std::string_view sql, std::vector<db::Param> params) {
  TRY_STATUS(pool.execute(sql, std::move(params)));
  return {};
}

Result<std::vector<std::string>> fetch_ids(db::Pool& pool, std::string_view sql,
                                           std::vector<db::Param> params) {
  TRY_ASSIGN(auto rows, pool.fetch_all(sql, std::move(params)));
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    // One unreadable id fails the whole call; no partial list is returned.
    TRY_ASSIGN(std::string id, row.text("id"));
    ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace tarvix::library
