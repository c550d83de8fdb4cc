#include "db/schema.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "db/sql_now.h"

namespace tarvix::db {

namespace {

#define TARVIX_NOW "(" TARVIX_SQL_NOW ")"
// A library row's times of making, last change and soft deletion.
#define TARVIX_ROW_TIMES                             \
  "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW \
  ",\n"                                              \
  "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW \
  ",\n"                                              \
  "    deleted_at TEXT\n"

// The library's tables in today's shape, made where missing.
constexpr const char* kLibraryTables[] = {
    "CREATE TABLE IF NOT EXISTS groups (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    parent_id TEXT REFERENCES groups(id) ON DELETE CASCADE,\n"
    "    sort_order INTEGER NOT NULL DEFAULT 0,\n" TARVIX_ROW_TIMES ")",
    "CREATE TABLE IF NOT EXISTS hosts (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,\n"
    "    name TEXT NOT NULL,\n"
    "    hostname TEXT NOT NULL,\n"
    "    port INTEGER NOT NULL DEFAULT 22,\n"
    "    username TEXT NOT NULL,\n"
    "    auth_type TEXT NOT NULL CHECK(auth_type IN ('password', 'key', 'agent')),\n"
    "    key_path TEXT,\n"
    "    key_id TEXT REFERENCES ssh_keys(id),\n"
    "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "    require_biometrics BOOLEAN NOT NULL DEFAULT FALSE,\n"
    "    tunnel_type TEXT NOT NULL DEFAULT 'none',\n" TARVIX_ROW_TIMES ")",
    "CREATE TABLE IF NOT EXISTS ssh_keys (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    username TEXT,\n" TARVIX_ROW_TIMES ")",
};

// A column that a later version added to a table of an earlier one.
struct Upgrade {
  const char* table;
  const char* column;
  const char* sql;
};

// In the order they were made: a database's user_version counts the ones it has.
constexpr Upgrade kUpgrades[] = {
    {"hosts", "require_biometrics",
     "ALTER TABLE hosts ADD COLUMN require_biometrics BOOLEAN NOT NULL DEFAULT FALSE"},
    {"hosts", "tunnel_type",
     "ALTER TABLE hosts ADD COLUMN tunnel_type TEXT NOT NULL DEFAULT 'none'"},
    {"hosts", "key_id", "ALTER TABLE hosts ADD COLUMN key_id TEXT REFERENCES ssh_keys(id)"},
    {"groups", "deleted_at", "ALTER TABLE groups ADD COLUMN deleted_at TEXT"},
    {"hosts", "deleted_at", "ALTER TABLE hosts ADD COLUMN deleted_at TEXT"},
    {"ssh_keys", "deleted_at", "ALTER TABLE ssh_keys ADD COLUMN deleted_at TEXT"},
};

constexpr std::int64_t kSchemaVersion = static_cast<std::int64_t>(std::size(kUpgrades));

// The objects that came later than the library's tables, made where missing.
constexpr const char* kLaterObjects[] = {
    "CREATE TABLE IF NOT EXISTS known_hosts (\n"
    "    host_key_id TEXT PRIMARY KEY,\n"
    "    algorithm TEXT NOT NULL,\n"
    "    fingerprint TEXT NOT NULL,\n"
    "    public_key TEXT NOT NULL,\n"
    "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW
    ",\n"
    "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW
    "\n"
    ")",
    "CREATE INDEX IF NOT EXISTS idx_hosts_group ON hosts(group_id)",
    "CREATE INDEX IF NOT EXISTS idx_groups_parent ON groups(parent_id)",
};

#undef TARVIX_ROW_TIMES
#undef TARVIX_NOW

template <std::size_t N>
Status create_missing(Pool& pool, const char* const (&statements)[N]) {
  for (const char* sql : statements) TRY_STATUS(pool.execute(sql));
  return {};
}

Result<bool> has_column(Pool& pool, const Upgrade& upgrade) {
  TRY_ASSIGN(auto row, pool.fetch_optional("SELECT 1 FROM pragma_table_info(?) WHERE name = ?",
                                           {param(upgrade.table), param(upgrade.column)}));
  return row.has_value();
}

// Adds the columns of the upgrades after `version`. An upgrade whose column is there already
// (made by CREATE in today's shape, or by an earlier program that kept no version) fails with
// "duplicate column name", and only that failure is passed over.
Status apply_upgrades(Pool& pool, std::int64_t version) {
  for (auto i = static_cast<std::size_t>(std::max<std::int64_t>(version, 0));
       i < std::size(kUpgrades); ++i) {
    const Upgrade& upgrade = kUpgrades[i];
    auto added = pool.execute(upgrade.sql);
    if (added) continue;
    auto present = has_column(pool, upgrade);
    if (!present || !*present) return std::move(added).take_error();
  }
  return {};
}

}  // namespace

Status init_schema(Pool& pool) {
  TRY_STATUS(create_missing(pool, kLibraryTables));
  TRY_ASSIGN(auto row, pool.fetch_one("PRAGMA user_version"));
  TRY_ASSIGN(const std::int64_t version, row.int64("user_version"));
  // A newer program's database keeps its version and is not upgraded here.
  if (version < kSchemaVersion) {
    TRY_STATUS(apply_upgrades(pool, version));
    TRY_STATUS(pool.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion)));
  }
  return create_missing(pool, kLaterObjects);
}

}  // namespace tarvix::db
