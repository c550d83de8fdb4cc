/*
 * Builds the three fetch calls on for_each_row; fetch_one adds a no-rows failure to
 * fetch_optional.
 */
#include "db/pool.h"

namespace tarvix::db {

Result<std::vector<Row>> Pool::fetch_all(std::string_view sql, std::vector<Param> params) {
  std::vector<Row> rows;
  TRY_STATUS(for_each_row(sql, std::move(params), [&](Row row) -> Status {
    rows.push_back(std::move(row));
    return {};
  }));
  return rows;
}

Result<Row> Pool::fetch_one(std::string_view sql, std::vector<Param> params) {
  TRY_ASSIGN(auto row, fetch_optional(sql, std::move(params)));
  if (!row) return fail(kNoRows);
  return std::move(*row);
}

Result<std::optional<Row>> Pool::fetch_optional(std::string_view sql, std::vector<Param> params) {
  std::optional<Row> first;
  TRY_STATUS(for_each_row(sql, std::move(params), [&](Row row) -> Status {
    // Later rows are dropped but still read, so a failure in one of them fails the call. Limit the
    // query when one row is enough.
    if (!first) first = std::move(row);
    return {};
  }));
  return first;
}

}  // namespace tarvix::db
