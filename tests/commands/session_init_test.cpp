// Opening, switching and clearing the user's database through the commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "db/pool.h"
#include "db/user_database.h"
#include "platform/data_dir.h"
#include "records/host.h"
#include "support/backend_harness.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;
using testing::BackendHarness;
using testing::HarnessOptions;
using testing::TempDir;

// Sends the sign-in command with the id as the page would and returns the result unjudged, so a
// test can assert on the answer text or on the error.
CommandResult init(BackendHarness& h, const std::string& user) {
  return h.invoke("initialize_user_session", {{"userId", user}});
}

TEST(DatabaseFileName, ReplacesEveryCharacterThatIsNotALetterOrDigit) {
  // One character gives one underscore, however many bytes it takes: the four-byte emoji becomes a
  // single "_". Bytes that are not valid UTF-8 count singly, so \xff\xfe gives two. In
  // "../../etc/passwd" the six leading characters give six underscores, which follow the one in
  // the "tarvix_" prefix, hence seven in a row. The NUL case passes its length of 3, since a plain
  // C string would end after "a".
  const std::pair<std::string, std::string> cases[] = {
      {"local", "tarvix_local.db"},
      {"user_2abc", "tarvix_user_2abc.db"},
      {"a/b:c d", "tarvix_a_b_c_d.db"},
      {"a.b", "tarvix_a_b.db"},
      {"a-b", "tarvix_a_b.db"},
      {"../../etc/passwd", "tarvix_______etc_passwd.db"},
      {"", "tarvix_.db"},
      {"Ünïcødé", "tarvix_Ünïcødé.db"},
      {"用户42", "tarvix_用户42.db"},
      {"Ж😀", "tarvix_Ж_.db"},
      {std::string("a\0b", 3), "tarvix_a_b.db"},
      {"a\xff\xfe"
       "b",
       "tarvix_a__b.db"},
  };
  for (const auto& [id, file] : cases) EXPECT_EQ(db::database_file_name(id), file) << id;
}

TEST(UserSession, TheProductsDataFolderFollowsXdgDataHome) {
  TempDir tmp;
  // The variable has to be set before default_data_dir() is called below; the final 1 lets setenv
  // replace a value that is already there.
  ASSERT_EQ(setenv("XDG_DATA_HOME", tmp.path().c_str(), 1), 0);
  HarnessOptions options;
  options.data_dir = platform::default_data_dir();
  EXPECT_EQ(options.data_dir, tmp.path() / "com.tarvix.ssh");
  BackendHarness h(options);
  ASSERT_TRUE(init(h, "local"));
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp.path() / "com.tarvix.ssh" / "tarvix_local.db"));
}

TEST(UserSession, FirstStartCreatesTheGuestDatabase) {
  BackendHarness h;
  EXPECT_EQ(get_db_pool(h.state()).error(), "Database not initialized. Please log in.");
  ::testing::internal::CaptureStdout();
  // Only this command runs while stdout is captured, so the text can be compared as a whole below.
  auto r = init(h, "local");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text, "null");
  EXPECT_EQ(out, "Initializing local database session for user: local\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(h.data_dir() / "tarvix_local.db"));
  auto pool = get_db_pool(h.state());
  ASSERT_TRUE(pool);
  // Table names are unique within a schema, so the count reaches 4 only if each of the four names
  // exists.
  auto tables = (*pool)->fetch_one(
      "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name IN ('groups', "
      "'hosts', 'ssh_keys', 'known_hosts')");
  ASSERT_TRUE(tables);
  EXPECT_EQ(*tables->int64("n"), 4);
  EXPECT_EQ(current_user_id(h.state()), "local");
}

TEST(UserSession, SwitchingClosesTheOldPoolAndOpensTheUsersFile) {
  BackendHarness h;
  ASSERT_TRUE(init(h, "local"));
  // Keeps a handle of its own to the first pool, so that the test can still query it after the
  // switch has put another one into the state.
  auto old_pool = *get_db_pool(h.state());
  ::testing::internal::CaptureStdout();
  auto r = init(h, "user/1: x");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error();
  // Looks for the two lines as one piece, which fixes their order and allows for other output
  // around them.
  EXPECT_NE(out.find("Initializing local database session for user: user/1: x\n"
                     "Closing existing database pool...\n"),
            std::string::npos)
      << out;
  // The slash gives one underscore, the colon and the space after it give two. The current user id
  // below keeps the raw text; only the file name is rewritten.
  EXPECT_TRUE(std::filesystem::is_regular_file(h.data_dir() / "tarvix_user_1__x.db"));
  EXPECT_EQ(current_user_id(h.state()), "user/1: x");
  auto stale = old_pool->execute("SELECT 1");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "attempted to acquire a connection on a closed pool");

  // The same id again closes and reopens the same file; its rows stay.
  auto pool = *get_db_pool(h.state());
  // This row is the marker: it can be found after the second sign-in only if the file was reopened
  // and not created afresh.
  ASSERT_TRUE(pool->execute("INSERT INTO groups (id, name) VALUES ('g', 'G')"));
  ASSERT_TRUE(init(h, "user/1: x"));
  auto again = *get_db_pool(h.state());
  // A different handle shows that signing in with the id already in use is a full close and
  // reopen, not a no-op.
  EXPECT_NE(again, pool);
  auto rows = again->fetch_all("SELECT id FROM groups");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
}

TEST(UserSession, ClearClosesTheDatabaseAndReturnsToTheGuest) {
  BackendHarness h;
  ASSERT_TRUE(init(h, "someone"));
  auto pool = *get_db_pool(h.state());
  ::testing::internal::CaptureStdout();
  auto r = h.invoke("clear_user_session");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text, "null");
  EXPECT_EQ(out, "Clearing user session and closing database...\n");
  EXPECT_EQ(get_db_pool(h.state()).error(), "Database not initialized. Please log in.");
  // The id falls back to "local" although no database is open, so a current id does not imply that
  // there is a pool.
  EXPECT_EQ(current_user_id(h.state()), "local");
  EXPECT_EQ(pool->execute("SELECT 1").error(), db::kPoolClosed);
  EXPECT_FALSE(std::filesystem::exists(h.data_dir() / "tarvix_local.db"))
      << "clearing opens nothing, not even the guest's database";
  // Clearing with nothing open is fine too.
  ASSERT_TRUE(h.invoke("clear_user_session"));
}

TEST(UserSession, AFolderThatCannotBeCreatedFailsAndLeavesNothingOpen) {
  TempDir tmp;
  // A regular file takes the place of a parent folder, so creating anything below it fails with
  // ENOTDIR, the error 20 expected below. The temporary stream is closed at the end of this
  // statement, before the harness starts.
  std::ofstream(tmp.path() / "file") << "x";
  HarnessOptions options;
  options.data_dir = tmp.path() / "file" / "com.tarvix.ssh";
  BackendHarness h(options);
  EXPECT_FALSE(init(h, "local"));
  auto r = init(h, "u1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to initialize user database: Not a directory (os error 20)");
  EXPECT_EQ(get_db_pool(h.state()).error(), "Database not initialized. Please log in.");
  // The failed sign-in as "u1" has not changed the id either.
  EXPECT_EQ(current_user_id(h.state()), "local");
}

TEST(UserSession, AFailedOpenClosesTheOldDatabaseAndKeepsTheId) {
  BackendHarness h;
  ASSERT_TRUE(init(h, "first"));
  auto old_pool = *get_db_pool(h.state());
  // A file that is not a database stays as it was.
  const std::string garbage(4096, 'x');
  // The file must have content: SQLite takes an empty file for a new database and would open it.
  // With 4096 bytes of "x" the header does not match, which SQLite reports as code 26.
  std::ofstream(h.data_dir() / "tarvix_second.db", std::ios::binary) << garbage;
  auto r = init(h, "second");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Failed to initialize user database: error returned from database: (code: 26) file "
            "is not a database");
  // The old pool is closed before the new file is opened, so a failed open leaves no pool at all.
  // The id moves on only after a successful open and therefore still reads "first".
  EXPECT_EQ(get_db_pool(h.state()).error(), "Database not initialized. Please log in.");
  EXPECT_EQ(current_user_id(h.state()), "first");
  EXPECT_EQ(old_pool->execute("SELECT 1").error(), db::kPoolClosed);
  std::ifstream in(h.data_dir() / "tarvix_second.db", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, garbage);
  // A later sign-in with a good file works again.
  ASSERT_TRUE(init(h, "first"));
  EXPECT_EQ(current_user_id(h.state()), "first");
}

TEST(UserSession, AnOldShapeDatabaseIsUpgradedWhenOpened) {
  BackendHarness h;
  std::filesystem::create_directories(h.data_dir());
  {
    // Builds the old file directly through db::open_pool, without the command, so that the first
    // sign-in for "old" meets existing tables. The handle ends with this block, before that
    // sign-in.
    db::ConnectOptions connect;
    connect.file = h.data_dir() / "tarvix_old.db";
    auto old = db::open_pool(connect, {});
    ASSERT_TRUE(old);
    // These tables lack the host columns checked below (tunnel_type, require_biometrics, key_id,
    // deleted_at), and ssh_keys does not exist at all. The inserted host shows what a row from
    // before the upgrade gets in the added columns.
    for (const char* sql :
         {"CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT, "
          "sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT "
          "NULL)",
          "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT NOT NULL, name TEXT NOT NULL, "
          "hostname TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 22, username TEXT NOT NULL, "
          "auth_type TEXT NOT NULL, key_path TEXT, sort_order INTEGER NOT NULL DEFAULT 0, "
          "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
          "INSERT INTO groups VALUES ('g', 'G', NULL, 0, 'c', 'u')",
          "INSERT INTO hosts VALUES ('h', 'g', 'H', 'x', 22, 'me', 'agent', NULL, 0, 'c', 'u')"}) {
      ASSERT_TRUE((*old)->execute(sql)) << sql;
    }
  }
  ASSERT_TRUE(init(h, "old"));
  auto pool = *get_db_pool(h.state());
  auto row = pool->fetch_one("SELECT * FROM hosts");
  ASSERT_TRUE(row) << row.error();
  // Decoding the whole row checks that the upgraded columns fit what the record decoder needs,
  // beyond their mere presence.
  auto host = records::decode_host_row(*row);
  ASSERT_TRUE(host) << host.error();
  EXPECT_EQ(host->tunnel_type, "none");
  EXPECT_FALSE(host->require_biometrics);
  EXPECT_FALSE(host->key_id);
  EXPECT_FALSE(host->deleted_at);
  auto keys = pool->fetch_all("SELECT * FROM ssh_keys");
  ASSERT_TRUE(keys) << "the missing table is created";
}

TEST(UserSession, ADatabaseCommandDuringASwitchSeesTheNewDatabase) {
  BackendHarness h;
  ASSERT_TRUE(init(h, "old"));
  auto old_pool = *get_db_pool(h.state());
  // Both futures are declared outside the block that holds the slot. Destroying a future from
  // std::async waits for its task, and both tasks wait for the slot, so inside the block an early
  // exit could hang.
  std::future<CommandResult> switching;
  std::future<Result<PoolHandle>> reader;
  {
    // Hold the slot so that the switch and the reader queue up behind it, in that order.
    auto slot = h.state().db_pool.lock();
    // Each caller waits for its place in the queue before the next one comes.
    switching = std::async(std::launch::async, [&] { return init(h, "new"); });
    while (h.state().db_pool.queue_length() < 2) std::this_thread::yield();
    // The queue length counts the holder too: 2 means this test and the switch, 3 adds the reader.
    // Starting the reader only now puts it behind the switch.
    reader = std::async(std::launch::async, [&] { return get_db_pool(h.state()); });
    while (h.state().db_pool.queue_length() < 3) std::this_thread::yield();
  }
  ASSERT_TRUE(switching.get());
  auto seen = reader.get();
  ASSERT_TRUE(seen);
  EXPECT_NE(*seen, old_pool);
  // Asks SQLite itself which file backs the main database, so the check does not rest on what the
  // state says about the user.
  auto file = (*seen)->fetch_one("SELECT file FROM pragma_database_list WHERE name = 'main'");
  ASSERT_TRUE(file);
  EXPECT_EQ(std::filesystem::path(*file->text("file")).filename(), "tarvix_new.db");
}

}  // namespace
}  // namespace tarvix
