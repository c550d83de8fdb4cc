// The schema and its upgrades on real database files.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "db/pool.h"
#include "records/group.h"
#include "records/host.h"
#include "records/ssh_key.h"
#include "support/backend_harness.h"

namespace tarvix::db {
namespace {

// Runs init_schema against SQLite files and checks what it leaves behind: tables, columns,
// defaults, constraints and the recorded version. The fixture opens a fresh file before a test
// starts, and tests that loop over cases call open_new_database again, which swaps pool_ for one
// on the next file. Older databases are built by running the first-shape statements, with or
// without added columns, before init_schema is called. The helpers then read SQLite's own
// catalogue through pool_, so expectations rest on what the file really contains.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { open_new_database(); }
  // A pool on a database file of its own.
  void open_new_database() {
    // The counter is raised before use, so the files are s1.db, s2.db and so on, and a later call
    // in the same test never meets tables left by an earlier one.
    ConnectOptions connect;
    connect.file = dir_.path() / ("s" + std::to_string(++opened_) + ".db");
    auto pool = open_pool(connect, {});
    ASSERT_TRUE(pool) << pool.error();
    pool_ = *pool;
  }
  // "table:name" and "index:name" of every schema object, in name order.
  std::vector<std::string> objects() {
    // The filter hides SQLite's internal entries, such as the automatic indexes behind TEXT
    // primary keys, which would otherwise appear beside the declared tables and indexes.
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
  // For comparisons where position must not matter: an upgraded table holds the same columns as a
  // new one but in another order.
  std::vector<std::string> sorted_columns(const std::string& table) {
    auto out = columns(table);
    std::sort(out.begin(), out.end());
    return out;
  }
  // SQLite keeps this number in the database header, and it is 0 in a new file until something
  // sets it. A failed read gives -1 as well as a test failure.
  std::int64_t user_version() {
    auto row = pool_->fetch_one("PRAGMA user_version");
    EXPECT_TRUE(row);
    return row ? *row->int64("user_version") : -1;
  }
  // For statements that must succeed. ASSERT_TRUE returns from this helper only, so the calling
  // test goes on after a recorded failure.
  void exec(const char* sql) {
    auto r = pool_->execute(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  tarvix::testing::TempDir dir_;
  int opened_ = 0;
  // Declared after dir_, so it is destroyed first and this reference to the pool is gone before
  // the directory object is.
  std::shared_ptr<Pool> pool_;
};

TEST_F(SchemaTest, ANewDatabaseGetsFourTablesAndTwoIndexes) {
  ASSERT_TRUE(init_schema(*pool_));
  EXPECT_EQ(objects(), (std::vector<std::string>{"table:groups", "table:hosts",
                                                 "index:idx_groups_parent", "index:idx_hosts_group",
                                                 "table:known_hosts", "table:ssh_keys"}));
  // Position counts here: a new hosts table has key_id right after key_path, whereas an upgraded
  // one has it near the end.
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
  // Only the columns without a default are given, so the values read below come from the schema's
  // defaults.
  exec("INSERT INTO groups (id, name) VALUES ('g', 'G')");
  auto row = pool_->fetch_one("SELECT * FROM groups");
  ASSERT_TRUE(row);
  EXPECT_EQ(*row->int32("sort_order"), 0);
  // 2026-01-31T09:05:07.123Z
  std::string created = *row->text("created_at");
  // Ten characters of date, the T at index 10, eight of time, the point at index 19, three digits
  // and the Z make 24.
  EXPECT_EQ(created.size(), 24u) << created;
  EXPECT_EQ(created[10], 'T');
  EXPECT_EQ(created[19], '.');
  EXPECT_EQ(created.back(), 'Z');
}

TEST_F(SchemaTest, RunningTwiceChangesNothing) {
  ASSERT_TRUE(init_schema(*pool_));
  // Compares the stored CREATE text. SQLite rewrites that text when a column is added, so a second
  // run that altered a table would show up here.
  auto before = pool_->fetch_all("SELECT sql FROM sqlite_master ORDER BY name");
  ASSERT_TRUE(init_schema(*pool_));
  auto after = pool_->fetch_all("SELECT sql FROM sqlite_master ORDER BY name");
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->size(), after->size());
  for (std::size_t i = 0; i < before->size(); ++i)
    EXPECT_EQ(*(*before)[i].optional_text("sql"), *(*after)[i].optional_text("sql"));
}

// The library's tables as the first version wrote them, before any upgrade.
constexpr const char* kFirstShape[] = {
    "CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT REFERENCES "
    "groups(id) ON DELETE CASCADE, sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT "
    "NULL DEFAULT '2020-01-01T00:00:00.000Z', updated_at TEXT NOT NULL DEFAULT "
    "'2020-01-01T00:00:00.000Z')",
    "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES groups(id) ON "
    "DELETE CASCADE, name TEXT NOT NULL, hostname TEXT NOT NULL, port INTEGER NOT NULL DEFAULT "
    "22, username TEXT NOT NULL, auth_type TEXT NOT NULL, key_path TEXT, sort_order INTEGER NOT "
    "NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT 'x', updated_at TEXT NOT NULL DEFAULT "
    "'x')",
    "CREATE TABLE ssh_keys (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT, created_at "
    "TEXT NOT NULL DEFAULT 'x', updated_at TEXT NOT NULL DEFAULT 'x')",
};

// The columns that later versions added, in the order they came: an earlier shape is the
// first shape with the first few of them.
constexpr const char* kAddedColumns[] = {
    "ALTER TABLE hosts ADD COLUMN require_biometrics BOOLEAN NOT NULL DEFAULT FALSE",
    "ALTER TABLE hosts ADD COLUMN tunnel_type TEXT NOT NULL DEFAULT 'none'",
    "ALTER TABLE hosts ADD COLUMN key_id TEXT REFERENCES ssh_keys(id)",
    "ALTER TABLE groups ADD COLUMN deleted_at TEXT",
    "ALTER TABLE hosts ADD COLUMN deleted_at TEXT",
    "ALTER TABLE ssh_keys ADD COLUMN deleted_at TEXT",
};

// One version per added column, so 6 here. A new upgrade step needs its statement in kAddedColumns
// too, or the version checks below fail.
constexpr std::int64_t kVersions = static_cast<std::int64_t>(std::size(kAddedColumns));

// The columns a record's field table reads, in name order.
template <class R>
std::vector<std::string> field_columns(std::span<const records::FieldSpec<R>> fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) {
    // A field with an empty column name has no counterpart in the table and is left out of the
    // comparison.
    if (!f.column.empty()) out.emplace_back(f.column);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(SchemaTest, EveryEarlierShapeReachesTheColumnsTheRecordsRead) {
  // The bound is inclusive, so seven shapes are tried, from none of the six columns to all of
  // them. With added = 3, hosts already has its first three extra columns and only the three
  // deleted_at columns are missing.
  for (std::size_t added = 0; added <= std::size(kAddedColumns); ++added) {
    SCOPED_TRACE("the first shape with " + std::to_string(added) + " added columns");
    open_new_database();
    for (const char* sql : kFirstShape) exec(sql);
    // These statements leave user_version at 0, so init_schema meets columns that are already
    // present without a version that says so.
    for (std::size_t i = 0; i < added; ++i) exec(kAddedColumns[i]);
    // Rows go in before the upgrade, to show that existing data survives it and takes the new
    // columns' defaults. The group comes first because the host refers to it.
    exec("INSERT INTO groups (id, name) VALUES ('g', 'G')");
    exec(
        "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h', "
        "'g', 'H', 'example.org', 'me', 'agent')");
    exec("INSERT INTO ssh_keys (id, name) VALUES ('k', 'K')");

    ASSERT_TRUE(init_schema(*pool_));
    EXPECT_EQ(sorted_columns("hosts"), field_columns(records::host_fields()));
    EXPECT_EQ(sorted_columns("groups"), field_columns(records::group_fields()));
    EXPECT_EQ(sorted_columns("ssh_keys"), field_columns(records::ssh_key_fields()));
    // Four tables and two indexes: the first shape has neither known_hosts nor the indexes, so
    // init_schema has to create them as well.
    EXPECT_EQ(objects().size(), 6u);
    EXPECT_EQ(user_version(), kVersions);

    auto host_row = pool_->fetch_one("SELECT * FROM hosts");
    ASSERT_TRUE(host_row);
    // Decoding the old row proves more than matching names: the values filled in by the upgrade
    // must also be acceptable to the record.
    auto host = records::decode_host_row(std::move(*host_row));
    ASSERT_TRUE(host) << host.error();
    EXPECT_FALSE(host->require_biometrics);
    EXPECT_EQ(host->tunnel_type, "none");
    EXPECT_EQ(host->key_id, std::nullopt);
    EXPECT_EQ(host->deleted_at, std::nullopt);
    auto group_row = pool_->fetch_one("SELECT * FROM groups");
    ASSERT_TRUE(group_row);
    auto group = records::decode_group_row(std::move(*group_row));
    ASSERT_TRUE(group) << group.error();
    EXPECT_EQ(group->deleted_at, std::nullopt);
    auto key_row = pool_->fetch_one("SELECT * FROM ssh_keys");
    ASSERT_TRUE(key_row);
    auto key = records::decode_ssh_key_row(std::move(*key_row));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->deleted_at, std::nullopt);

    ASSERT_TRUE(init_schema(*pool_)) << "an upgraded database stays valid";
    EXPECT_EQ(user_version(), kVersions);
  }
}

TEST_F(SchemaTest, AnUpgradedTableHasTheAddedColumnsAtItsEnd) {
  for (const char* sql : kFirstShape) exec(sql);
  ASSERT_TRUE(init_schema(*pool_));
  // SQLite appends an added column, so the hosts columns follow the order of kAddedColumns. Code
  // that reads these tables by position would differ between new and upgraded databases.
  EXPECT_EQ(columns("hosts"), (std::vector<std::string>{
                                  "id", "group_id", "name", "hostname", "port", "username",
                                  "auth_type", "key_path", "sort_order", "created_at", "updated_at",
                                  "require_biometrics", "tunnel_type", "key_id", "deleted_at"}));
}

TEST_F(SchemaTest, TheVersionOfAnotherProgramIsKeptWhereItNeedsNoUpgrade) {
  struct Case {
    const char* what;
    std::int64_t found;
    std::int64_t kept;
  };
  // With six versions, 0 and -3 both end as 6, while 10 stays 10: a higher number is not lowered.
  const Case cases[] = {
      {"today's shape written by a program that kept no version", 0, kVersions},
      {"a version out of range", -3, kVersions},
      {"a newer program's database", kVersions + 4, kVersions + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_new_database();
    ASSERT_TRUE(init_schema(*pool_));
    exec(("PRAGMA user_version = " + std::to_string(c.found)).c_str());
    ASSERT_TRUE(init_schema(*pool_));
    EXPECT_EQ(user_version(), c.kept);
    EXPECT_EQ(sorted_columns("hosts"), field_columns(records::host_fields()));
  }
}

TEST_F(SchemaTest, AnUpgradeThatFailsForAnotherReasonIsReported) {
  // A key table that cannot take the column it lacks.
  exec("CREATE TABLE key_rows (id TEXT PRIMARY KEY, name TEXT NOT NULL)");
  // The view offers every ssh_keys column except deleted_at, and SQLite refuses ALTER TABLE ADD
  // COLUMN on a view. That failure differs from the column being there already, so it has to reach
  // the caller.
  exec(
      "CREATE VIEW ssh_keys AS SELECT id, name, NULL AS username, 'x' AS created_at, 'x' AS "
      "updated_at FROM key_rows");
  auto r = init_schema(*pool_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "error returned from database: (code: 1) Cannot add a column to a view");
  EXPECT_EQ(user_version(), 0) << "no version is recorded for an upgrade not applied";
}

TEST_F(SchemaTest, ConstraintsTakeEffect) {
  ASSERT_TRUE(init_schema(*pool_));
  // A chain three groups deep with the host in the last one, so the final delete has to cascade
  // through every level.
  exec("INSERT INTO groups (id, name) VALUES ('top', 'T')");
  exec("INSERT INTO groups (id, name, parent_id) VALUES ('mid', 'M', 'top')");
  exec("INSERT INTO groups (id, name, parent_id) VALUES ('leaf', 'L', 'mid')");
  exec(
      "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h', 'leaf', "
      "'H', 'x', 'u', 'password')");
  // SQLite compares text case-sensitively by default, so the capital P falls outside the allowed
  // list. Code 275 is the constraint error 19 with the CHECK detail, 19 + 1 * 256.
  auto capital = pool_->execute(
      "INSERT INTO hosts (id, group_id, name, hostname, username, auth_type) VALUES ('h2', 'top', "
      "'H', 'x', 'u', 'Password')");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error(),
            "error returned from database: (code: 275) CHECK constraint failed: auth_type IN "
            "('password', 'key', 'agent')");
  exec("INSERT INTO ssh_keys (id, name) VALUES ('k', 'K')");
  // No WHERE is needed: the second host was refused, so h is the only row.
  exec("UPDATE hosts SET key_id = 'k'");
  // A key in use cannot be deleted, unlike a group, whose delete cascades. Code 787 is 19 + 3 *
  // 256, the foreign key form of the same constraint error.
  auto referenced = pool_->execute("DELETE FROM ssh_keys WHERE id = 'k'");
  ASSERT_FALSE(referenced);
  EXPECT_EQ(referenced.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  exec("DELETE FROM groups WHERE id = 'top'");
  // The sum is 0 only when both tables are empty, so one query covers groups and hosts.
  auto left = pool_->fetch_one(
      "SELECT (SELECT count(*) FROM groups) + (SELECT count(*) FROM "
      "hosts) AS n");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left->int64("n"), 0) << "the cascade removes child groups and their hosts";
}

}  // namespace
}  // namespace tarvix::db
