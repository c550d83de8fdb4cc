#include "db/schema.h"

#include "db/sql_now.h"

namespace tarvix::db {

namespace {

#define TARVIX_NOW "(" TARVIX_SQL_NOW ")"

struct SchemaStatement {
  const char* sql;
  bool may_fail;  // an upgrade whose failure (usually "duplicate column name") is normal
};

constexpr SchemaStatement kStatements[] = {
    {"CREATE TABLE IF NOT EXISTS groups (\n"
     "    id TEXT PRIMARY KEY,\n"
     "    name TEXT NOT NULL,\n"
     "    parent_id TEXT REFERENCES groups(id) ON DELETE CASCADE,\n"
     "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
     "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    deleted_at TEXT\n"
     ")",
     false},
    {"CREATE TABLE IF NOT EXISTS hosts (\n"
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
     "    tunnel_type TEXT NOT NULL DEFAULT 'none',\n"
     "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    deleted_at TEXT\n"
     ")",
     false},
    {"CREATE TABLE IF NOT EXISTS ssh_keys (\n"
     "    id TEXT PRIMARY KEY,\n"
     "    name TEXT NOT NULL,\n"
     "    username TEXT,\n"
     "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    deleted_at TEXT\n"
     ")",
     false},
    {"ALTER TABLE hosts ADD COLUMN require_biometrics BOOLEAN NOT NULL DEFAULT FALSE", true},
    {"ALTER TABLE hosts ADD COLUMN tunnel_type TEXT NOT NULL DEFAULT 'none'", true},
    {"ALTER TABLE hosts ADD COLUMN key_id TEXT REFERENCES ssh_keys(id)", true},
    {"ALTER TABLE groups ADD COLUMN deleted_at TEXT", true},
    {"ALTER TABLE hosts ADD COLUMN deleted_at TEXT", true},
    {"ALTER TABLE ssh_keys ADD COLUMN deleted_at TEXT", true},
    {"CREATE TABLE IF NOT EXISTS known_hosts (\n"
     "    host_key_id TEXT PRIMARY KEY,\n"
     "    algorithm TEXT NOT NULL,\n"
     "    fingerprint TEXT NOT NULL,\n"
     "    public_key TEXT NOT NULL,\n"
     "    created_at TEXT NOT NULL DEFAULT " TARVIX_NOW ",\n"
     "    updated_at TEXT NOT NULL DEFAULT " TARVIX_NOW "\n"
     ")",
     false},
    {"CREATE INDEX IF NOT EXISTS idx_hosts_group ON hosts(group_id)", false},
    {"CREATE INDEX IF NOT EXISTS idx_groups_parent ON groups(parent_id)", false},
};

#undef TARVIX_NOW

}  // namespace

Status init_schema(Pool& pool) {
  for (const auto& statement : kStatements) {
    auto r = pool.execute(statement.sql);
    if (!r && !statement.may_fail) return std::move(r).take_error();
  }
  return {};
}

}  // namespace tarvix::db
