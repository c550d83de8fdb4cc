// One open SQLite connection with its cache of prepared statements.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/pool.h"

namespace tarvix::db {

class SqliteConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the file with foreign keys on and the busy timeout set, or the database's error.
  static Result<std::unique_ptr<SqliteConnection>> open(const ConnectOptions& options);

  // Runs one statement; the number of changed rows.
  Result<std::uint64_t> execute(std::string_view sql, const std::vector<Param>& params);
  // Runs one statement and hands each row to `on_row`; stops at the first failure.
  Status query(std::string_view sql, const std::vector<Param>& params,
               const std::function<Status(Row)>& on_row);
  // Whether the connection still answers a trivial statement.
  bool ping();

  Clock::time_point opened_at() const { return opened_at_; }
  Clock::time_point last_used() const { return last_used_; }
  void touch() { last_used_ = Clock::now(); }

 private:
  struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  using StatementPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

  SqliteConnection(sqlite3* db, std::size_t cache_capacity);

  // The cached statement for `sql`, prepared on first use; reset with its bindings cleared.
  Result<sqlite3_stmt*> prepare(std::string_view sql);
  Status bind(sqlite3_stmt* stmt, const std::vector<Param>& params);
  // Steps the statement to its end, handing each row to `on_row` (when given).
  Status run(sqlite3_stmt* stmt, const std::function<Status(Row)>* on_row);
  Error last_error() const;

  std::unique_ptr<sqlite3, DbClose> db_;
  std::size_t cache_capacity_;
  // Most recently used first.
  std::list<std::pair<std::string, StatementPtr>> cache_;
  std::unordered_map<std::string_view, decltype(cache_)::iterator> cache_index_;
  Clock::time_point opened_at_ = Clock::now();
  Clock::time_point last_used_ = opened_at_;
};

// "error returned from database: (code: N) message"
Error database_error(int extended_code, std::string_view message);

}  // namespace tarvix::db
