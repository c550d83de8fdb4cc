// Small statement runners shared by the library's groups and hosts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"

namespace tarvix::library {

// One more than the single integer that `sql` answers (a COALESCE(MAX(sort_order), -1)
// query), in 32-bit arithmetic.
Result<std::int32_t> next_sort_order(db::Pool& pool, std::string_view sql,
                                     std::vector<db::Param> params);

// Runs one statement, whatever the number of rows it changes.
Status run_statement(db::Pool& pool, std::string_view sql, std::vector<db::Param> params);

// The `id` column of every row of `sql`, in row order.
Result<std::vector<std::string>> fetch_ids(db::Pool& pool, std::string_view sql,
                                           std::vector<db::Param> params);

}  // namespace tarvix::library
