/*
 * Takes a SQL statement from text to result on a single SQLite handle: prepare() finds or compiles
 * it, bind() fills its parameters, run() steps and resets it, and execute() and query() chain the
 * three. Compiled statements stay in a least-recently-used cache, so repeated SQL need not be
 * parsed again. The handle is opened without SQLite's own mutex, so callers must see to it that
 * only one thread at a time uses a connection.
 */
#include "db/sqlite_connection.h"

namespace tarvix::db {

Error database_error(int extended_code, std::string_view message) {
  return fail("error returned from database: (code: " + std::to_string(extended_code) + ") " +
              std::string(message));
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const ConnectOptions& options) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (options.create_if_missing) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(options.file.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails; owning it before `rc` is checked
  // closes it on the error paths too. It is null when SQLite could not allocate it, and then the
  // text can come from the code alone.
  std::unique_ptr<sqlite3, DbClose> db(raw);
  if (rc != SQLITE_OK) {
    if (!db) return database_error(rc, sqlite3_errstr(rc));
    return database_error(sqlite3_extended_errcode(db.get()), sqlite3_errmsg(db.get()));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(options.busy_timeout.count()));
  std::unique_ptr<SqliteConnection> conn(
      new SqliteConnection(db.release(), options.statement_cache_capacity));
  // Foreign keys are a setting of the connection, not of the file, so it has to be made on every
  // open for REFERENCES and ON DELETE CASCADE to be enforced.
  TRY_STATUS(conn->execute("PRAGMA foreign_keys = ON", {}));
  return conn;
}

SqliteConnection::SqliteConnection(sqlite3* db, std::size_t cache_capacity)
    : db_(db), cache_capacity_(cache_capacity) {}

Error SqliteConnection::last_error() const {
  return database_error(sqlite3_extended_errcode(db_.get()), sqlite3_errmsg(db_.get()));
}

// The statement stays owned by the cache and is valid until a later call evicts it. With a
// capacity of 2, after A and then B, asking for A again moves it to the front, so C evicts B.
Result<sqlite3_stmt*> SqliteConnection::prepare(std::string_view sql) {
  if (auto it = cache_index_.find(sql); it != cache_index_.end()) {
    cache_.splice(cache_.begin(), cache_, it->second);
    sqlite3_stmt* stmt = it->second->second.get();
    // SQLite refuses to bind to a statement that is still in the middle of a run, and a reset
    // alone would keep the old values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return stmt;
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  StatementPtr stmt(raw);
  if (rc != SQLITE_OK) return last_error();
  // Text of nothing but blanks or comments compiles without an error, yet to no statement.
  if (!stmt) return database_error(SQLITE_MISUSE, "empty statement");
  if (cache_capacity_ == 0) {
    // Without a cache the statement lives in a single slot that the next call replaces.
    cache_index_.clear();
    cache_.clear();
  } else if (cache_.size() >= cache_capacity_) {
    // The index keys are views into the strings held by cache_, so the entry has to go before the
    // list node that owns its text.
    cache_index_.erase(cache_.back().first);
    cache_.pop_back();
  }
  cache_.emplace_front(std::string(sql), std::move(stmt));
  cache_index_.emplace(cache_.front().first, cache_.begin());
  return cache_.front().second.get();
}

Status SqliteConnection::bind(sqlite3_stmt* stmt, const std::vector<Param>& params) {
  int expected = sqlite3_bind_parameter_count(stmt);
  // SQLite would quietly read an unbound parameter as NULL, so a wrong count is refused before the
  // statement runs.
  if (static_cast<std::size_t>(expected) != params.size()) {
    return fail("error returned from database: expected " + std::to_string(expected) +
                " parameters, got " + std::to_string(params.size()));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt, index, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on
            // the lifetime of `params`.
            return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) return last_error();
  }
  return {};
}

namespace {

Row::Columns column_names(sqlite3_stmt* stmt) {
  auto names = std::make_shared<std::vector<std::string>>();
  const int n = sqlite3_column_count(stmt);
  names->reserve(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) names->emplace_back(sqlite3_column_name(stmt, c));
  return names;
}

Row read_row(sqlite3_stmt* stmt, const Row::Columns& columns) {
  Row row(columns);
  const int n = static_cast<int>(columns->size());
  for (int c = 0; c < n; ++c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        row.push(std::int64_t{sqlite3_column_int64(stmt, c)});
        break;
      case SQLITE_FLOAT:
        row.push(sqlite3_column_double(stmt, c));
        break;
      case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        // Asked for after the text, since fetching the text may convert the value and change its
        // byte count.
        int len = sqlite3_column_bytes(stmt, c);
        row.push(std::string(p ? p : "", p ? static_cast<std::size_t>(len) : 0));
        break;
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
        int len = sqlite3_column_bytes(stmt, c);
        // A blob of length zero comes back as a null pointer and becomes an empty vector.
        row.push(std::vector<unsigned char>(p, p + (p ? len : 0)));
        break;
      }
      default:
        row.push(nullptr);
    }
  }
  return row;
}

}  // namespace

Status SqliteConnection::run(sqlite3_stmt* stmt, const std::function<Status(Row)>* on_row) {
  Row::Columns columns;  // read once, at the first row
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // Taken before the reset, because later calls on the handle may replace its error.
      Error e = last_error();
      sqlite3_reset(stmt);
      return e;
    }
    if (on_row) {
      if (!columns) columns = column_names(stmt);
      Status s = (*on_row)(read_row(stmt, columns));
      if (!s) {
        // A statement left between rows would keep its read transaction open.
        sqlite3_reset(stmt);
        return s;
      }
    }
  }
  sqlite3_reset(stmt);
  return {};
}

Result<std::uint64_t> SqliteConnection::execute(std::string_view sql,
                                                const std::vector<Param>& params) {
  touch();
  TRY_ASSIGN(sqlite3_stmt * stmt, prepare(sql));
  TRY_STATUS(bind(stmt, params));
  TRY_STATUS(run(stmt, nullptr));
  return static_cast<std::uint64_t>(sqlite3_changes64(db_.get()));
}

Status SqliteConnection::query(std::string_view sql, const std::vector<Param>& params,
                               const std::function<Status(Row)>& on_row) {
  touch();
  TRY_ASSIGN(sqlite3_stmt * stmt, prepare(sql));
  TRY_STATUS(bind(stmt, params));
  return run(stmt, &on_row);
}

bool SqliteConnection::ping() {
  return static_cast<bool>(execute("SELECT 1", {}));
}

}  // namespace tarvix::db
