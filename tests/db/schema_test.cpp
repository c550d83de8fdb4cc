// The schema and its upgrades on real database files.
#include "db/schema.h"

#include <gtest/gtest.h>

#include "db/pool.h"
#include "support/backend_harness.h"

namespace tarvix::db {
namespace {

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectOptions connect;
    connect.file = dir_.path() / "s.db";
    auto pool = open_pool(connect, {});
    ASSERT_TRUE(pool) << pool.error();
    pool_ = *pool;
  }
  // "table:name" and "index:name" of every schema object, in name order.
  std::vector<std::string> objects() {
    auto rows = pool_->fetch_all(
        "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
    EXPECT_TRUE(rows);
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(*r.text("type") + ":" + *r.text("name"));
    return out;
  }
  std::vector<std::string> columns(const std::string& table) {
    auto rows =
        pool_->fetch_all("SELECT name FROM pragma_table_info(?) ORDER BY cid", {param(table)});
    EXPECT_TRUE(rows);
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(*r.text("name"));
    return out;
  }
  void exec(const char* sql) {
    auto r = pool_->execute(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  tarvix::testing::TempDir dir_;
  std::shared_ptr<Pool> pool_;
};

TEST_F(SchemaTest, ANewDatabaseGetsFourTablesAndTwoIndexes) {
  ASSERT_TRUE(init_schema(*pool_));
  EXPECT_EQ(objects(), (std::vector<std::string>{"table:groups", "table:hosts",
                                                 "index:idx_groups_parent", "index:idx_hosts_group",
                                                 "table:known_hosts", "table:ssh_keys"}));
  EXPECT_EQ(columns("hosts"),
            (std::vector<std::string>{"id", "group_id", "name", "hostname", "port", "username",
                                      "auth_type", "key_path", "key_id", "sort_order",
                                      "require_biometrics", "tunnel_type", "created_at",
                                      "updated_at", "deleted_at"}));
  EXPECT_EQ(columns("groups"),
            (std::vector<std::string>{"id", "name", "parent_id", "sort_order", "created_at",
                                      "updated_at", "deleted_at"}));
  EXPECT_EQ(columns("ssh_keys"), (std::vector<std::string>{"id", "name", "username", "created_at",
                                                           "updated_at", "deleted_at"}));
  EXPECT_EQ(columns("known_hosts"),
            (std::vector<std::string>{"host_key_id", "algorithm", "fingerprint", "public_key",
                                      "created_at", "updated_at"}));
  exec("INSERT INTO groups (id, name) VALUES ('g', 'G')");
  auto row = pool_->fetch_one("SELECT * FROM groups");
  ASSERT_TRUE(row);
  EXPECT_EQ(*row->int32("sort_order"), 0);
  // 2026-01-31T09:05:07.123Z
  std::string created = *row->text("created_at");
  EXPECT_EQ(created.size(), 24u) << created;
  EXPECT_EQ(created[10], 'T');
  EXPECT_EQ(created[19], '.');
  EXPECT_EQ(created.back(), 'Z');
}

TEST_F(SchemaTest, RunningTwiceChangesNothing) {
  ASSERT_TRUE(init_schema(*pool_));
  auto before = pool_->fetch_all("SELECT sql FROM sqlite_master ORDER BY name");
  ASSERT_TRUE(init_schema(*pool_));
  auto after = pool_->fetch_all("SELECT sql FROM sqlite_master ORDER BY name");
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->size(), after->size());
  for (std::size_t i = 0; i < before->size(); ++i)
    EXPECT_EQ(*(*before)[i].optional_text("sql"), *(*after)[i].optional_text("sql"));
}

TEST_F(SchemaTest, AnOldShapeDatabaseIsUpgradedInPlace) {
  exec(
      "CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT REFERENCES "
      "groups(id) ON DELETE CASCADE, sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT "
      "NULL DEFAULT '2020-01-01T00:00:00.000Z', updated_at TEXT NOT NULL DEFAULT "
      "'2020-01-01T00:00:00.000Z')");
  exec(
      "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES groups(id) ON "
      "DELETE CASCADE, name TEXT NOT NULL, hostname TEXT NOT NULL, port INTEGER NOT NULL DEFAULT "
      "22, username TEXT NOT NULL, auth_type TEXT NOT NULL, key_path TEXT, sort_order INTEGER NOT "
      "NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT 'x', updated_at TEXT NOT NULL DEFAULT "
      "'x')");
  exec(
      "CREATE TABLE ssh_keys (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT, created_at "
      "TEXT NOT NULL DEFAULT 'x', updated_at TEXT NOT NULL DEFAULT 'x')");
  exec("INSERT INTO groups (id, name) VALUES ('g', 'G')");
  exec(
      "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h', 'g', "
      "'H', 'example.org', 'me', 'agent')");
  exec("INSERT INTO ssh_keys (id, name) VALUES ('k', 'K')");

  ASSERT_TRUE(init_schema(*pool_));
  EXPECT_EQ(columns("hosts"), (std::vector<std::string>{
                                  "id", "group_id", "name", "hostname", "port", "username",
                                  "auth_type", "key_path", "sort_order", "created_at", "updated_at",
                                  "require_biometrics", "tunnel_type", "key_id", "deleted_at"}));
  EXPECT_EQ(columns("groups").back(), "deleted_at");
  EXPECT_EQ(columns("ssh_keys").back(), "deleted_at");
  auto host = pool_->fetch_one("SELECT * FROM hosts");
  ASSERT_TRUE(host);
  EXPECT_FALSE(*host->boolean("require_biometrics"));
  EXPECT_EQ(*host->text("tunnel_type"), "none");
  EXPECT_FALSE(host->optional_text("key_id")->has_value());
  EXPECT_FALSE(host->optional_text("deleted_at")->has_value());
  auto key = pool_->fetch_one("SELECT * FROM ssh_keys");
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->optional_text("deleted_at")->has_value());
  EXPECT_EQ(objects().size(), 6u);
  ASSERT_TRUE(init_schema(*pool_)) << "an upgraded database stays valid";
}

TEST_F(SchemaTest, ConstraintsTakeEffect) {
  ASSERT_TRUE(init_schema(*pool_));
  exec("INSERT INTO groups (id, name) VALUES ('top', 'T')");
  exec("INSERT INTO groups (id, name, parent_id) VALUES ('mid', 'M', 'top')");
  exec("INSERT INTO groups (id, name, parent_id) VALUES ('leaf', 'L', 'mid')");
  exec(
      "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h', 'leaf', "
      "'H', 'x', 'u', 'password')");
  auto capital = pool_->execute(
      "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h2', 'top', "
      "'H', 'x', 'u', 'Password')");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error(),
            "error returned from database: (code: 275) CHECK constraint failed: auth_type IN "
            "('password', 'key', 'agent')");
  exec("INSERT INTO ssh_keys (id, name) VALUES ('k', 'K')");
  exec("UPDATE hosts SET key_id = 'k'");
  auto referenced = pool_->execute("DELETE FROM ssh_keys WHERE id = 'k'");
  ASSERT_FALSE(referenced);
  EXPECT_EQ(referenced.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  exec("DELETE FROM groups WHERE id = 'top'");
  auto left = pool_->fetch_one(
      "SELECT (SELECT count(*) FROM groups) + (SELECT count(*) FROM "
      "hosts) AS n");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left->int64("n"), 0) << "the cascade removes child groups and their hosts";
}

}  // namespace
}  // namespace tarvix::db
