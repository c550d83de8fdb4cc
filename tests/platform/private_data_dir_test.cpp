// The data folder and what the program writes in it are its owner's alone, under the usual
// umask of 022 too, and what an older version left readable is narrowed at start-up:
// another local account, given a home folder anyone may enter, reads none of it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "db/user_database.h"
#include "platform/data_dir.h"
#include "shell/plugins/store_plugin.h"
#include "support/memory_credential_store.h"
#include "support/sftp_remote.h"
#include "support/sshd_server.h"

namespace tarvix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kOtherAccount = "tarvixpeer";

// A throwaway local account beside the one running the tests.
void ensure_other_account() {
  if (getpwnam(kOtherAccount)) return;
  run_program({"useradd", "-M", "-s", "/usr/sbin/nologin", kOtherAccount});
  ASSERT_NE(getpwnam(kOtherAccount), nullptr) << "cannot make the account " << kOtherAccount;
}

bool other_account_reads(const fs::path& file) {
  return run_program({"setpriv", "--reuid=tarvixpeer", "--regid=tarvixpeer", "--clear-groups", "--",
                      "cat", file.string()})
             .exit_code == 0;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Runs `sql` on the database file with a connection of its own, the transaction left open
// so that SQLite's journal stays on disk until the returned connection closes.
struct OpenWrite {
  explicit OpenWrite(const fs::path& file, const char* sql) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  ~OpenWrite() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

class PrivateDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_other_account();
    old_umask_ = ::umask(022);
    // A home folder as many systems make them: anyone may enter it.
    ::chmod(home_.path().c_str(), 0755);
  }
  void TearDown() override { ::umask(old_umask_); }

  fs::path data() const { return home_.path() / ".local" / "share" / "com.tarvix.ssh"; }

  // Every folder and file from the home folder down, with what the other account can read.
  void expect_private(const fs::path& from) {
    for (const auto& p : {home_.path() / ".local", home_.path() / ".local" / "share"}) {
      if (fs::exists(p)) {
        EXPECT_EQ(mode_of(p), 0700u) << p;
      }
    }
    EXPECT_EQ(mode_of(from), 0700u);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
      const unsigned wanted = e.is_directory() ? 0700u : 0600u;
      EXPECT_EQ(mode_of(e.path()), wanted) << e.path();
      if (e.is_regular_file()) {
        EXPECT_FALSE(other_account_reads(e.path())) << e.path();
      }
    }
  }

  TempDir home_;
  mode_t old_umask_ = 0;
};

TEST_F(PrivateDataDir, WhatTheProgramWritesIsItsOwnersOnly) {
  ASSERT_TRUE(platform::make_data_dir_private(data()));
  auto pool = db::open_user_database(data(), "local");
  ASSERT_TRUE(pool) << pool.error();
  MemoryCredentialStore secrets;
  shell::StoreCollection stores(data(), secrets);
  auto store = stores.open("clerk-store", 50ms);
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->set("client", "state"));
  ASSERT_TRUE((*store)->flush());
  const fs::path database = data() / "tarvix_local.db";
  {
    // SQLite's rollback journal, then its write-ahead log and shared memory.
    OpenWrite journal(database,
                      "BEGIN IMMEDIATE; INSERT INTO groups (id, name) VALUES ('g', 'g');");
    ASSERT_TRUE(fs::exists(data() / "tarvix_local.db-journal"));
    expect_private(data());
  }
  {
    OpenWrite wal(database,
                  "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; INSERT INTO groups (id, name) VALUES "
                  "('h', 'h');");
    ASSERT_TRUE(fs::exists(data() / "tarvix_local.db-wal"));
    ASSERT_TRUE(fs::exists(data() / "tarvix_local.db-shm"));
    expect_private(data());
  }
}

TEST_F(PrivateDataDir, WhatAnOlderVersionLeftReadableIsNarrowedAtStartUp) {
  fs::create_directories(data() / "webview");
  for (const auto& p :
       {home_.path() / ".local", home_.path() / ".local" / "share", data(), data() / "webview"}) {
    ::chmod(p.c_str(), 0755);
  }
  write_local(data() / "tarvix_local.db", "the library");
  write_local(data() / "tarvix_local.db-journal", "a journal");
  write_local(data() / "clerk-store", "{}");
  write_local(data() / "webview" / "storage", "page data");
  for (const auto& e : fs::recursive_directory_iterator(data())) {
    if (e.is_regular_file()) ::chmod(e.path().c_str(), 0644);
  }
  ASSERT_TRUE(other_account_reads(data() / "tarvix_local.db")) << "the case shows nothing";

  ASSERT_TRUE(platform::make_data_dir_private(data()));
  EXPECT_EQ(mode_of(home_.path() / ".local"), 0755u) << "a folder above it was changed";
  EXPECT_EQ(mode_of(data()), 0700u);
  for (const auto& e : fs::recursive_directory_iterator(data())) {
    EXPECT_EQ(mode_of(e.path()), e.is_directory() ? 0700u : 0600u) << e.path();
  }
  EXPECT_FALSE(other_account_reads(data() / "tarvix_local.db"));
}

}  // namespace
}  // namespace tarvix::testing
