// The current user's SQLite connection pool: five connections with foreign keys on,
// each statement run on one connection in its own implicit transaction.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/result.h"

namespace tarvix::db {

inline constexpr const char* kNoRows =
    "no rows returned by a query that expected to return at least one row";
inline constexpr const char* kPoolClosed = "attempted to acquire a connection on a closed pool";

// A bound parameter: NULL, an integer (a bool binds as 0 or 1), a real or a text.
using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
Param param(std::nullptr_t);
Param param(bool b);
Param param(std::int64_t i);
Param param(std::int32_t i);
Param param(double d);
Param param(std::string s);
Param param(const char* s);
Param param(const std::optional<std::string>& s);

// A stored value with its storage class.
using StoredValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, std::vector<unsigned char>>;

// One result row, copied out of the statement; columns are read by name with the
// database layer's decoding error texts.
class Row {
 public:
  void add(std::string column, StoredValue value);
  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<std::int32_t> int32(std::string_view column) const;
  Result<std::int64_t> int64(std::string_view column) const;
  // An integer column, non-zero being true.
  Result<bool> boolean(std::string_view column) const;
  const StoredValue* find(std::string_view column) const;

 private:
  std::vector<std::pair<std::string, StoredValue>> columns_;
};

class Pool {
 public:
  virtual ~Pool() = default;
  // Runs one statement; the number of changed rows.
  virtual Result<std::uint64_t> execute(std::string_view sql, std::vector<Param> params = {}) = 0;
  // Every row of one statement; the first row that fails to read fails the call.
  virtual Result<std::vector<Row>> fetch_all(std::string_view sql,
                                             std::vector<Param> params = {}) = 0;
  // The first row, or "no rows returned by a query that expected to return at least one row".
  virtual Result<Row> fetch_one(std::string_view sql, std::vector<Param> params = {}) = 0;
  // The first row, if any.
  virtual Result<std::optional<Row>> fetch_optional(std::string_view sql,
                                                    std::vector<Param> params = {}) = 0;
  // Closes every connection; later calls fail with
  // "attempted to acquire a connection on a closed pool".
  virtual void close() = 0;
};

}  // namespace tarvix::db
