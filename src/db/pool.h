// The current user's SQLite connection pool: five connections with foreign keys on,
// each statement run on one connection in its own implicit transaction unless a
// transaction groups several.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/result.h"

namespace tarvix::db {

inline constexpr const char* kNoRows =
    "no rows returned by a query that expected to return at least one row";
inline constexpr const char* kPoolClosed = "attempted to acquire a connection on a closed pool";
inline constexpr const char* kPoolTimedOut = "pool timed out while waiting for an open connection";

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
using StoredValue =
    std::variant<std::nullptr_t, std::int64_t, double, std::string, std::vector<unsigned char>>;

// One result row, copied out of the statement; columns are read by name with the
// database layer's decoding error texts.
class Row {
 public:
  // Column names, shared by the rows of one statement.
  using Columns = std::shared_ptr<const std::vector<std::string>>;

  Row() = default;
  // A row of a statement with these columns; `push` gives their values in order.
  explicit Row(Columns columns) : columns_(std::move(columns)) {
    values_.reserve(columns_->size());
  }
  // Builds the next column's value in place from one of StoredValue's alternatives.
  template <class Value>
  void push(Value&& value) {
    values_.emplace_back(std::forward<Value>(value));
  }
  // Adds a column of its own to a row made by hand.
  template <class Value>
  void add(std::string column, Value&& value) {
    auto columns = columns_ ? std::make_shared<std::vector<std::string>>(*columns_)
                            : std::make_shared<std::vector<std::string>>();
    columns->push_back(std::move(column));
    columns_ = std::move(columns);
    push(std::forward<Value>(value));
  }
  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  // As text and optional_text, moving the text out of the row.
  Result<std::string> take_text(std::string_view column);
  Result<std::optional<std::string>> take_optional_text(std::string_view column);
  Result<std::int32_t> int32(std::string_view column) const;
  Result<std::int64_t> int64(std::string_view column) const;
  // An integer column, non-zero being true.
  Result<bool> boolean(std::string_view column) const;
  const StoredValue* find(std::string_view column) const;

 private:
  StoredValue* find_to_take(std::string_view column);

  Columns columns_;
  std::vector<StoredValue> values_;
  // Where the next lookup starts: columns are mostly read in the order they were added.
  mutable std::size_t next_lookup_ = 0;
};

class Pool {
 public:
  virtual ~Pool() = default;
  // Runs one statement; the number of changed rows.
  virtual Result<std::uint64_t> execute(std::string_view sql, std::vector<Param> params = {}) = 0;
  // Hands each row of one statement to `on_row` as it is read; the first failure, of the
  // statement or of `on_row`, ends the statement and is answered.
  virtual Status for_each_row(std::string_view sql, std::vector<Param> params,
                              const std::function<Status(Row)>& on_row) = 0;
  // Runs `body` with its statements on one connection in one transaction: committed when
  // `body` succeeds; rolled back, leaving the database as it was, when it fails.
  virtual Status transaction(const std::function<Status(Pool&)>& body) = 0;
  // Closes every connection; later calls fail with
  // "attempted to acquire a connection on a closed pool". Waits, without a time limit,
  // until every connection in use has been returned.
  virtual void close() = 0;

  // Every row of one statement; the first row that fails to read fails the call.
  Result<std::vector<Row>> fetch_all(std::string_view sql, std::vector<Param> params = {});
  // The first row, or "no rows returned by a query that expected to return at least one row".
  Result<Row> fetch_one(std::string_view sql, std::vector<Param> params = {});
  // The first row, if any.
  Result<std::optional<Row>> fetch_optional(std::string_view sql, std::vector<Param> params = {});
};

// Every row of one statement as a record; the first row that fails to decode ends the
// query with its error, and no partial list is returned.
template <class R>
Result<std::vector<R>> fetch_all_as(Pool& pool, std::string_view sql, Result<R> (*decode)(Row row),
                                    std::vector<Param> params = {}) {
  std::vector<R> out;
  TRY_STATUS(pool.for_each_row(sql, std::move(params), [&](Row row) -> Status {
    TRY_ASSIGN(R record, decode(std::move(row)));
    out.push_back(std::move(record));
    return {};
  }));
  return out;
}

// How each connection of a pool is opened.
struct ConnectOptions {
  std::filesystem::path file;
  bool create_if_missing = true;
  std::chrono::milliseconds busy_timeout = std::chrono::seconds(5);
  std::size_t statement_cache_capacity = 100;
};

// How a pool hands out its connections.
struct PoolOptions {
  std::size_t max_connections = 5;
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
  std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
  bool test_before_acquire = true;
};

// Opens a pool of SQLite connections with foreign keys on, waiters served in arrival
// order. Its first connection is opened at once, so a file that cannot be opened or
// created fails here with the database's error text.
Result<std::shared_ptr<Pool>> open_pool(const ConnectOptions& connect, const PoolOptions& options);

}  // namespace tarvix::db
