// The guest's data copied into the first signed-in user's database, on real files.
#include <gtest/gtest.h>

#include <fstream>

#include "db/pool.h"
#include "db/schema.h"
#include "support/backend_harness.h"

namespace tarvix {
namespace {

using db::Pool;
using testing::BackendHarness;

// Drives initialize_user_session on real database files: a test fills the file of the user local,
// signs in as someone else, and looks at the rows in the session's pool, the printed lines and the
// files left behind. A finished copy renames the guest file to the migrated name; a failed one
// keeps it for the next sign-in and prints a warning, while the sign-in itself succeeds. Since
// ids() reads the pool of the current session, it reports on whoever signed in last.
class GuestMigration : public ::testing::Test {
 protected:
  std::filesystem::path guest_file() const { return h_.data_dir() / "tarvix_local.db"; }
  std::filesystem::path migrated_file() const { return h_.data_dir() / "tarvix_local.migrated.db"; }

  // The guest's database, created the way the program creates it.
  PoolHandle guest() {
    auto r = h_.invoke("initialize_user_session", {{"userId", "local"}});
    // EXPECT, because ASSERT returns without a value and so cannot stand in a function that
    // returns a pool.
    EXPECT_TRUE(r) << r.error();
    return *get_db_pool(h_.state());
  }

  // A pool of one connection on `file` with foreign keys off, to write rows the program
  // itself would refuse.
  PoolHandle raw(const std::filesystem::path& file) {
    db::ConnectOptions connect;
    connect.file = file;
    db::PoolOptions one;
    one.max_connections = 1;
    auto pool = db::open_pool(connect, one);
    EXPECT_TRUE(pool) << pool.error();
    EXPECT_TRUE((*pool)->execute("PRAGMA foreign_keys = OFF"));
    return *pool;
  }

  void exec(Pool& pool, const std::string& sql) {
    // The ASSERT leaves this helper, not the test that called it.
    auto r = pool.execute(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }

  struct Output {
    std::string out, err;
  };
  // Signs in as `user`; the call must succeed. What it printed.
  Output sign_in(const std::string& user) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto r = h_.invoke("initialize_user_session", {{"userId", user}});
    // Both captures end before the EXPECT, so a failure message goes to the real output and not
    // into the captured text.
    Output o{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    EXPECT_TRUE(r) << r.error();
    return o;
  }

  std::vector<std::string> ids(const std::string& table) {
    auto pool = *get_db_pool(h_.state());
    // A placeholder cannot stand for a table name, so it is joined into the text. Sorting by id
    // makes the result independent of the order in which rows were copied.
    auto rows = pool->fetch_all("SELECT id FROM " + table + " ORDER BY id");
    EXPECT_TRUE(rows) << rows.error();
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(*r.text("id"));
    return out;
  }

  void add_group(Pool& pool, const std::string& id, const std::string& parent = "") {
    // An empty parent becomes SQL NULL, not an empty string. The two fixed times differ, so a copy
    // that swapped them or stamped its own would show.
    exec(pool,
         "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at) "
         "VALUES ('" +
             id + "', 'name " + id + "', " + (parent.empty() ? "NULL" : "'" + parent + "'") +
             ", 1, '2026-01-01T00:00:00.000Z', '2026-01-02T00:00:00.000Z')");
  }
  void add_host(Pool& pool, const std::string& id, const std::string& group,
                const std::string& key = "") {
    // An empty key becomes NULL as well. Columns not named here, such as sort_order and
    // deleted_at, take the table's defaults.
    exec(pool,
         "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, key_id, "
         "require_biometrics, tunnel_type, created_at, updated_at) VALUES ('" +
             id + "', '" + group + "', 'h', 'example.org', 2200, 'me', 'key', " +
             (key.empty() ? "NULL" : "'" + key + "'") +
             ", 1, 'cloudflare', '2026-01-03T00:00:00.000Z', '2026-01-04T00:00:00.000Z')");
  }

  BackendHarness h_;
};

TEST_F(GuestMigration, NoGuestFileMeansNothingToCopy) {
  auto o = sign_in("user_1");
  // The whole output is compared: with no earlier session there must be no line about closing a
  // pool.
  EXPECT_EQ(o.out, "Initializing local database session for user: user_1\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(std::filesystem::exists(guest_file()));
  EXPECT_FALSE(std::filesystem::exists(migrated_file()));
}

TEST_F(GuestMigration, CopiesLiveRowsOnceAndRenamesTheGuestFile) {
  auto g = guest();
  add_group(*g, "g1");
  add_group(*g, "g2", "g1");
  add_group(*g, "gone");
  // This group and the host h4 below are marked deleted, so of three groups and four hosts the
  // counts line names two and three.
  exec(*g, "UPDATE groups SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = 'gone'");
  exec(*g,
       "INSERT INTO ssh_keys (id, name, username, created_at, updated_at) VALUES ('k1', 'K', "
       "NULL, '2026-01-05T00:00:00.000Z', '2026-01-06T00:00:00.000Z')");
  add_host(*g, "h1", "g1", "k1");
  add_host(*g, "h2", "g2");
  add_host(*g, "h3", "g2");
  add_host(*g, "h4", "g2");
  exec(*g, "UPDATE hosts SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = 'h4'");
  // Something already holds the target name of the rename; the size check further down shows that
  // it was replaced.
  std::ofstream(migrated_file()) << "an earlier copy";

  auto o = sign_in("user_1");
  // The guest's session is still open at sign-in, so the line about closing its pool must come
  // right before the counts.
  EXPECT_NE(o.out.find("Closing existing database pool...\n"
                       "Migrating guest local data into user DB: 2 groups, 1 ssh_keys, 3 hosts\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(ids("ssh_keys"), (std::vector<std::string>{"k1"}));
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1", "h2", "h3"}));
  auto pool = *get_db_pool(h_.state());
  auto host = pool->fetch_one("SELECT * FROM hosts WHERE id = 'h1'");
  ASSERT_TRUE(host);
  // The times must be the guest's own, not the moment of the copy.
  EXPECT_EQ(*host->text("created_at"), "2026-01-03T00:00:00.000Z");
  EXPECT_EQ(*host->text("updated_at"), "2026-01-04T00:00:00.000Z");
  EXPECT_EQ(*host->int32("port"), 2200);
  EXPECT_TRUE(*host->boolean("require_biometrics"));
  EXPECT_EQ(*host->optional_text("key_id"), "k1");
  // The arrow goes through the result of the read; has_value then tells whether the column itself
  // is NULL.
  EXPECT_FALSE(host->optional_text("deleted_at")->has_value());
  auto group = pool->fetch_one("SELECT * FROM groups WHERE id = 'g2'");
  ASSERT_TRUE(group);
  EXPECT_EQ(*group->optional_text("parent_id"), "g1");
  EXPECT_EQ(*group->text("created_at"), "2026-01-01T00:00:00.000Z");

  EXPECT_FALSE(std::filesystem::exists(guest_file()));
  ASSERT_TRUE(std::filesystem::exists(migrated_file()));
  // The old text is 15 bytes long, less than the smallest database file can be.
  EXPECT_NE(std::filesystem::file_size(migrated_file()), std::string("an earlier copy").size());

  // The next sign-in finds nothing to copy; the next guest starts empty.
  o = sign_in("user_1");
  EXPECT_EQ(o.out.find("Migrating"), std::string::npos);
  // The guest file was renamed away, so signing in as local creates a new one with no hosts.
  sign_in("local");
  EXPECT_TRUE(ids("hosts").empty());
}

TEST_F(GuestMigration, ExistingIdsInTheUsersDatabaseAreLeftAlone) {
  // The user's database is made first, while there is no guest file, so its own g1 is in place
  // before a copy is tried.
  sign_in("user_1");
  {
    auto user = *get_db_pool(h_.state());
    add_group(*user, "g1");
    exec(*user, "UPDATE groups SET name = 'mine' WHERE id = 'g1'");
  }
  auto g = guest();
  add_group(*g, "g1");
  add_host(*g, "h1", "g1");
  auto o = sign_in("user_1");
  // The counts tell what was read from the guest, not what was inserted: g1 is counted although
  // the user's row wins.
  EXPECT_NE(o.out.find("1 groups, 0 ssh_keys, 1 hosts"), std::string::npos);
  auto pool = *get_db_pool(h_.state());
  // The name stays the user's, and the guest's h1 now belongs to that group.
  EXPECT_EQ(*pool->fetch_one("SELECT name FROM groups WHERE id = 'g1'")->text("name"), "mine");
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1"}));
}

TEST_F(GuestMigration, AnEmptyGuestDatabaseIsRenamedWithoutTheCountsLine) {
  guest();
  // An empty user id is taken as it is and gives the file name tarvix_.db.
  auto o = sign_in("");
  EXPECT_EQ(o.out.find("Migrating"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(h_.data_dir() / "tarvix_.db"));
  EXPECT_TRUE(std::filesystem::exists(migrated_file()));
  EXPECT_FALSE(std::filesystem::exists(guest_file()));
}

TEST_F(GuestMigration, AChildListedBeforeItsParentIsCopiedAfterIt) {
  auto g = guest();
  add_group(*g, "moved");
  add_group(*g, "later");
  add_group(*g, "deeper", "moved");
  // In insertion order moved now comes before its parent later, and in id order deeper comes
  // before its parent moved. Neither order would do for the copy, as a parent has to be stored
  // before its child.
  exec(*g, "UPDATE groups SET parent_id = 'later' WHERE id = 'moved'");
  add_host(*g, "h1", "deeper");
  auto o = sign_in("user_1");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{"deeper", "later", "moved"}));
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1"}));
  EXPECT_FALSE(std::filesystem::exists(guest_file()));
}

TEST_F(GuestMigration, RowsThatBreakTheCopyKeepTheGuestFileForTheNextSignIn) {
  {
    // Creates the file with its tables; clearing the session then lets go of it before raw() opens
    // it with foreign keys off.
    auto g = guest();
    ASSERT_TRUE(h_.invoke("clear_user_session"));
  }
  {
    auto g = raw(guest_file());
    add_group(*g, "g1");
    add_host(*g, "h1", "g1");
    add_host(*g, "orphan", "no-such-group");
    add_host(*g, "h2", "g1");
  }
  auto o = sign_in("user_1");
  // The orphan is among the 3 hosts, as the line is printed before the inserts run.
  EXPECT_NE(o.out.find("1 groups, 0 ssh_keys, 3 hosts"), std::string::npos);
  EXPECT_EQ(o.err,
            "Warning: guest DB migration skipped/failed: error returned from database: (code: "
            "787) FOREIGN KEY constraint failed\n");
  // h1 went in, orphan broke the foreign key and h2 was not tried; the copy is not rolled back as
  // a whole.
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1"})) << "rows before the failure stay";
  EXPECT_TRUE(std::filesystem::exists(guest_file()));
  EXPECT_FALSE(std::filesystem::exists(migrated_file()));
  EXPECT_EQ(current_user_id(h_.state()), "user_1");

  // Once the bad row is gone the next sign-in copies the rest and skips what it has.
  ASSERT_TRUE(h_.invoke("clear_user_session"));
  exec(*raw(guest_file()), "DELETE FROM hosts WHERE id = 'orphan'");
  // h1 is already in the user's database and is passed over, h2 is added, and with no error left
  // the guest file is renamed.
  o = sign_in("user_1");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1", "h2"}));
  EXPECT_FALSE(std::filesystem::exists(guest_file()));
}

TEST_F(GuestMigration, AGuestFileThatCannotBeReadEndsInAWarning) {
  struct Case {
    std::string setup;  // "garbage", or SQL run on a raw guest database
    std::string warning;
  };
  const Case cases[] = {
      {"garbage",
       "Warning: guest DB migration skipped/failed: error returned from database: (code: 26) "
       "file is not a database\n"},
      {"CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, created_at "
       "TEXT, updated_at TEXT)",
       "Warning: guest DB migration skipped/failed: error returned from database: (code: 1) no "
       "such column: parent_id\n"},
      {"CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT, sort_order "
       "INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT); "
       "INSERT INTO groups VALUES ('g', 'G', NULL, 'abc', 'c', 'u', NULL)",
       "Warning: guest DB migration skipped/failed: error occurred while decoding column "
       "\"sort_order\": mismatched types; type `i32` (as SQL type `INTEGER`) is not compatible "
       "with SQL type `TEXT`\n"},
      // The first upgrade of `hosts` fails, and its error is the one reported.
      {"CREATE VIEW hosts AS SELECT 1 AS id",
       "Warning: guest DB migration skipped/failed: error returned from database: (code: 1) "
       "Cannot add a column to a view\n"},
  };
  for (const auto& c : cases) {
    // A failed copy keeps the guest file, so the one from the case before has to go first.
    std::filesystem::remove(guest_file());
    std::filesystem::create_directories(h_.data_dir());
    if (c.setup == "garbage") {
      std::ofstream(guest_file(), std::ios::binary) << std::string(2048, 'g');
    } else {
      auto g = raw(guest_file());
      std::string sql = c.setup;
      // Runs the statements one at a time, split at a semicolon followed by a space. The last
      // piece has no such end, so end becomes the size, and start then passes it and stops the
      // loop.
      for (std::size_t start = 0, end; start < sql.size(); start = end + 1) {
        end = sql.find("; ", start);
        if (end == std::string::npos) end = sql.size();
        exec(*g, sql.substr(start, end - start));
      }
    }
    // Taken before the sign-in, to show below that a file which is no database was left at its
    // size.
    const auto before = std::filesystem::file_size(guest_file());
    auto o = sign_in("user_2");
    EXPECT_EQ(o.err, c.warning) << c.setup;
    EXPECT_TRUE(std::filesystem::exists(guest_file())) << c.setup;
    // The size is compared for garbage alone: a real database may be changed by table upgrades
    // before its copy fails.
    if (c.setup == "garbage") {
      EXPECT_EQ(std::filesystem::file_size(guest_file()), before);
    }
    EXPECT_TRUE(get_db_pool(h_.state())) << "the sign-in itself succeeds";
  }
}

}  // namespace
}  // namespace tarvix
