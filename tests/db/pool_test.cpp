// The SQLite pool on real files: connection options, limits, order of waiters, closing.
#include "db/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <tuple>

#include "support/backend_harness.h"

namespace tarvix::db {
namespace {

using namespace std::chrono_literals;

// Runs the pool against real database files in a temporary directory. The fixture opens its pools
// on one and the same file, so a second pool in a test sees the first one's tables and competes
// with it for SQLite's locks. The derived fixture uses this to keep a connection of the tested
// pool busy for as long as a test wants, which makes timeouts, queueing and closing observable.
// Tests with a single connection can also tell which connection served them. The row tests need no
// database: they fill rows by hand and read them back.
class PoolTest : public ::testing::Test {
 protected:
  std::shared_ptr<Pool> open(PoolOptions options = {}) {
    ConnectOptions connect;
    connect.file = dir_.path() / "t.db";
    auto pool = open_pool(connect, options);
    EXPECT_TRUE(pool) << pool.error();
    // A failed open has been reported by the line above; the null pointer lets the helper return,
    // and the test must not use it.
    return pool ? *pool : nullptr;
  }
  // The tests' own pools and the members of a derived fixture are destroyed before this member, so
  // the directory outlives them.
  tarvix::testing::TempDir dir_;
};

TEST_F(PoolTest, ForeignKeysAreOnForEveryConnection) {
  auto pool = open();
  ASSERT_TRUE(pool->execute("CREATE TABLE p (id TEXT PRIMARY KEY)"));
  ASSERT_TRUE(pool->execute("CREATE TABLE c (id TEXT, p TEXT REFERENCES p(id))"));
  // Hold several connections at once so that more than the first one is opened.
  std::vector<std::future<std::string>> checks;
  for (int i = 0; i < 5; ++i) {
    // The async policy gives each insert a thread of its own. Without it the library may put the
    // work off until get() and run the inserts one by one, which a single connection could serve.
    checks.push_back(std::async(std::launch::async, [&] {
      auto r = pool->execute("INSERT INTO c VALUES ('x', 'missing')");
      return r ? std::string("inserted") : r.error();
    }));
  }
  for (auto& c : checks) {
    // SQLite keeps the foreign key switch per connection, so one connection opened without it
    // would insert the row. The code is the extended one: 787 = 3 * 256 + 19, where 19 is the
    // general constraint error.
    EXPECT_EQ(c.get(), "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  }
  auto fk = pool->fetch_one("PRAGMA foreign_keys");
  ASSERT_TRUE(fk);
  EXPECT_EQ(*fk->int64("foreign_keys"), 1);
}

TEST_F(PoolTest, FetchFormsAndParameters) {
  auto pool = open();
  ASSERT_TRUE(pool->execute("CREATE TABLE t (a TEXT, b INTEGER, c REAL, d BLOB)"));
  // One statement fills two rows from eight parameters in order, and the result is the number of
  // rows written. An empty optional is stored as NULL, and true as the integer 1.
  auto n =
      pool->execute("INSERT INTO t VALUES (?, ?, ?, ?), (?, ?, ?, ?)",
                    {param("x"), param(std::int32_t{7}), param(1.5), param(nullptr),
                     param(std::optional<std::string>()), param(true), param(0.0), param(nullptr)});
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 2u);
  // The descending order puts the row with 7 before the one with 1, which the indexes below rely
  // on.
  auto rows = pool->fetch_all("SELECT * FROM t ORDER BY b DESC");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(*(*rows)[0].text("a"), "x");
  EXPECT_EQ(*(*rows)[0].int32("b"), 7);
  EXPECT_FALSE((*(*rows)[1].optional_text("a")).has_value());
  EXPECT_TRUE(*(*rows)[1].boolean("b"));
  // A query without a match is an error for fetch_one, but a success with an empty value for
  // fetch_optional.
  auto none = pool->fetch_one("SELECT * FROM t WHERE b = 99");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNoRows);
  auto optional = pool->fetch_optional("SELECT * FROM t WHERE b = 99");
  ASSERT_TRUE(optional);
  EXPECT_FALSE(optional->has_value());
  auto bad = pool->execute("SELECT * FROM nowhere");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "error returned from database: (code: 1) no such table: nowhere");
}

TEST_F(PoolTest, ATransactionKeepsAllOfItsStatementsOrNone) {
  auto pool = open();
  ASSERT_TRUE(pool->execute("CREATE TABLE t (id TEXT PRIMARY KEY)"));
  ASSERT_TRUE(pool->execute("INSERT INTO t VALUES ('kept')"));
  struct Case {
    const char* second;  // the statement after an insert of 'new'
    const char* error;   // empty: the transaction commits
    std::int64_t rows;
  };
  // The committing case has to stay last: it leaves 'new' in the table, and the primary key would
  // then refuse the first insert of any case after it.
  const Case cases[] = {
      {"INSERT INTO t VALUES ('kept')",
       "error returned from database: (code: 1555) UNIQUE constraint failed: t.id", 1},
      {"DELETE FROM nowhere", "error returned from database: (code: 1) no such table: nowhere", 1},
      {"SELECT 1", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    // An error returned from the callback rolls the transaction back, and the same error is handed
    // to the caller.
    Status done = pool->transaction([&](Pool& tx) -> Status {
      TRY_STATUS(tx.execute("INSERT INTO t VALUES ('new')"));
      // A transaction inside one joins it.
      return tx.transaction([&](Pool& inner) -> Status {
        // A failure here must undo the insert made outside this inner call as well, so the count
        // falls back to the one row from the start.
        TRY_STATUS(inner.execute(c.second));
        return {};
      });
    });
    EXPECT_EQ(done ? std::string() : done.error(), c.error);
    EXPECT_EQ(*pool->fetch_one("SELECT count(*) AS n FROM t")->int64("n"), c.rows);
  }
  // The connection of a rolled-back transaction serves later statements as usual.
  EXPECT_TRUE(pool->execute("DELETE FROM t WHERE id = 'new'"));
}

TEST(RowDecoding, ColumnsAreFoundInAnyOrderAndAnyNumberOfTimes) {
  Row row;
  for (const char* name : {"a", "b", "c", "d"}) row.add(name, std::string(name));
  // Goes through the columns in their order first, then repeats one and jumps back and forth, so a
  // lookup may not depend on where the last one ended.
  for (const char* name : {"a", "b", "c", "d", "d", "b", "a", "c", "c", "a"})
    EXPECT_EQ(*row.text(name), name);
  EXPECT_FALSE(row.text("e"));
  // A lookup that found nothing must not spoil the next one.
  EXPECT_EQ(*row.text("b"), "b");
  EXPECT_FALSE(Row{}.find("a"));
}

TEST(RowDecoding, ColumnErrorsUseTheDatabaseLayerTexts) {
  Row row;
  row.add("name", std::string("n"));
  // This is 2 to the power of 32, above the largest int32 of 2147483647, so the 32-bit read fails
  // while the 64-bit read returns it.
  row.add("port", std::int64_t{4294967296});
  row.add("flag", std::int64_t{2});
  row.add("gone", nullptr);
  row.add("real", 1.5);
  row.add("blob", std::vector<unsigned char>{1});
  EXPECT_EQ(row.text("missing").error(), "no column found for name: missing");
  EXPECT_EQ(row.int32("port").error(),
            "error occurred while decoding column \"port\": out of range integral type conversion "
            "attempted");
  EXPECT_EQ(*row.int64("port"), 4294967296);
  // column, what the accessor reads it as, and the mismatch it reports
  const std::tuple<const char*, std::string (*)(const Row&, const char*), const char*>
      mismatches[] = {
          {"name", [](const Row& r, const char* c) { return r.int32(c).error(); },
           "type `i32` (as SQL type `INTEGER`) is not compatible with SQL type `TEXT`"},
          {"flag", [](const Row& r, const char* c) { return r.text(c).error(); },
           "type `String` (as SQL type `TEXT`) is not compatible with SQL type `INTEGER`"},
          {"gone", [](const Row& r, const char* c) { return r.text(c).error(); },
           "type `String` (as SQL type `TEXT`) is not compatible with SQL type `NULL`"},
          {"real", [](const Row& r, const char* c) { return r.boolean(c).error(); },
           "type `bool` (as SQL type `BOOLEAN`) is not compatible with SQL type `REAL`"},
          {"blob", [](const Row& r, const char* c) { return r.optional_text(c).error(); },
           "type `Option<String>` (as SQL type `TEXT`) is not compatible with SQL type `BLOB`"},
      };
  for (const auto& [column, read, mismatch] : mismatches) {
    EXPECT_EQ(read(row, column), std::string("error occurred while decoding column \"") + column +
                                     "\": mismatched types; " + mismatch);
  }
  // The flag holds 2, so a value other than 0 and 1 also reads as true.
  EXPECT_TRUE(*row.boolean("flag"));
}

// A second pool on the same file holds the write lock in an open transaction, so a
// write through the pool under test keeps its connection busy until the lock is freed.
class LockedPoolTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolOptions one;
    // BEGIN and the later COMMIT are separate calls and must reach the same connection. With a
    // limit of one there is no other to pick.
    one.max_connections = 1;
    locker_ = open(one);
    ASSERT_TRUE(locker_->execute("CREATE TABLE t (n INTEGER)"));
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first write. The
    // table has to be created before, while other pools can still come to the file afterwards.
    ASSERT_TRUE(locker_->execute("BEGIN EXCLUSIVE"));
  }
  void unlock() { ASSERT_TRUE(locker_->execute("COMMIT")); }
  std::shared_ptr<Pool> locker_;
};

TEST_F(LockedPoolTest, AWaiterPastTheLimitGetsTheTimeoutText) {
  PoolOptions options;
  options.max_connections = 1;
  options.acquire_timeout = 200ms;
  auto pool = open(options);
  auto busy =
      std::async(std::launch::async, [&] { return pool->execute("INSERT INTO t VALUES (1)"); });
  // Until the write holds the only connection, a read gets it at once.
  Result<std::uint64_t> r = std::uint64_t{0};
  // Once the insert holds the connection, the read waits its 200 ms and returns the error, which
  // ends the loop. The limit of 200 rounds makes a pool that never runs out fail the next
  // assertion and not hang.
  for (int i = 0; i < 200 && r; ++i) {
    std::this_thread::sleep_for(10ms);
    r = pool->execute("SELECT 1");
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "pool timed out while waiting for an open connection");
  unlock();
  EXPECT_TRUE(busy.get());
  EXPECT_TRUE(pool->execute("SELECT 1")) << "the pool serves again once a connection is free";
}

TEST_F(LockedPoolTest, WaitersAreServedInArrivalOrder) {
  PoolOptions options;
  options.max_connections = 1;
  auto pool = open(options);
  auto first =
      std::async(std::launch::async, [&] { return pool->execute("INSERT INTO t VALUES (-1)"); });
  // Gives the first insert time to take the only connection; the others then have to queue behind
  // it.
  std::this_thread::sleep_for(150ms);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    // The number is captured by value, because the loop variable moves on while the thread is
    // still waiting.
    waiters.emplace_back([&, i] {
      EXPECT_TRUE(pool->execute("INSERT INTO t VALUES (?)", {param(std::int32_t{i})}));
    });
    // Starting the threads 100 ms apart makes their order of arrival known, which is what the
    // result is compared with.
    std::this_thread::sleep_for(100ms);
  }
  unlock();
  EXPECT_TRUE(first.get());
  for (auto& t : waiters) t.join();
  auto rows = pool->fetch_all("SELECT n FROM t ORDER BY rowid");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  // With one connection the rowids follow the order of execution, so the rows must read -1, 0, 1,
  // 2, 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*(*rows)[i].int32("n"), i - 1);
}

TEST_F(LockedPoolTest, CloseWaitsForConnectionsInUseAndRefusesLaterCalls) {
  auto pool = open();
  auto running =
      std::async(std::launch::async, [&] { return pool->execute("INSERT INTO t VALUES (1)"); });
  std::this_thread::sleep_for(150ms);
  auto closing = std::async(std::launch::async, [&] { pool->close(); });
  EXPECT_EQ(closing.wait_for(100ms), std::future_status::timeout)
      << "close waits for the statement in flight";
  // The close has not returned yet, but new calls are refused from its start on.
  auto later = pool->execute("SELECT 1");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "attempted to acquire a connection on a closed pool");
  // Must come before the two get() calls: the close waits for the insert, and the insert waits for
  // this lock.
  unlock();
  closing.get();
  auto finished = running.get();
  EXPECT_TRUE(finished) << "a statement in flight finishes before the close";
  // Read through the other pool, as the tested one is closed by now.
  auto rows = locker_->fetch_all("SELECT n FROM t");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
}

// A TEMP table lives on one connection only, so its presence tells which one ran.
bool on_same_connection(Pool& pool) {
  // On a new connection the table is unknown and the select fails. The call is itself a use of the
  // connection, so it starts the idle time again.
  return static_cast<bool>(pool.execute("SELECT * FROM temp.marker"));
}

TEST_F(PoolTest, IdleAndOldConnectionsAreReplaced) {
  PoolOptions idle;
  // With room for a second connection, a missing marker could simply mean that another one was
  // picked.
  idle.max_connections = 1;
  idle.idle_timeout = 500ms;
  auto pool = open(idle);
  ASSERT_TRUE(pool->execute("CREATE TEMP TABLE marker (x)"));
  EXPECT_TRUE(on_same_connection(*pool));
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(on_same_connection(*pool)) << "an idle connection is closed after its time";

  PoolOptions lifetime;
  lifetime.max_connections = 1;
  lifetime.max_lifetime = 1500ms;
  auto aging = open(lifetime);
  ASSERT_TRUE(aging->execute("CREATE TEMP TABLE marker (x)"));
  // Five short steps make about 150 ms of steady use. Together with the sleep below the age passes
  // 1500 ms, so use must not extend a connection's life.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(on_same_connection(*aging)) << "kept while young, even when busy";
  }
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(on_same_connection(*aging)) << "replaced after its life";
}

TEST_F(PoolTest, StatementsBeyondTheCacheStillRunCorrectly) {
  ConnectOptions small;
  small.file = dir_.path() / "t.db";
  small.statement_cache_capacity = 3;
  PoolOptions one;
  one.max_connections = 1;
  auto pool = open_pool(small, one);
  ASSERT_TRUE(pool);
  for (int round = 0; round < 3; ++round) {
    // Eight different texts go through a cache of three, in three rounds, so statements have to be
    // dropped and prepared again. The round is bound as a parameter, so a value left over from an
    // earlier run would show: for i = 5 in round 2 the sum must be 7.
    for (int i = 0; i < 8; ++i) {
      auto row = (*pool)->fetch_one("SELECT " + std::to_string(i) + " + ? AS n",
                                    {param(std::int32_t{round})});
      ASSERT_TRUE(row) << row.error();
      EXPECT_EQ(*row->int64("n"), i + round);
    }
  }
  // One placeholder is given two values, which has to be an error and not a silent loss of the
  // second.
  auto bad = (*pool)->execute("SELECT ?", {param(1.0), param(2.0)});
  EXPECT_FALSE(bad);
}

TEST(PoolOpen, AFileThatCannotBeOpenedFailsAtOnce) {
  tarvix::testing::TempDir dir;
  ConnectOptions connect;
  connect.file = dir.path() / "no" / "such" / "dir" / "t.db";
  // The error comes from open_pool itself, so it makes a connection right away and does not leave
  // that to the first statement.
  auto pool = open_pool(connect, {});
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error(), "error returned from database: (code: 14) unable to open database file");
  connect.file = dir.path() / "absent.db";
  // Here the directory exists and the file alone is missing, so the open fails because creating it
  // is switched off. The last check makes sure that no empty file is left behind.
  connect.create_if_missing = false;
  pool = open_pool(connect, {});
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error(), "error returned from database: (code: 14) unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(connect.file));
}

}  // namespace
}  // namespace tarvix::db
