// A headless backend with the guest's database open, and short ways to fill and inspect
// the library tables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/pool.h"
#include "support/backend_harness.h"

namespace tarvix::testing {

// The database layer's text for a refused reference.
inline constexpr const char* kForeignKeyFailed =
    "error returned from database: (code: 787) FOREIGN KEY constraint failed";

// Harness options with the given credential store.
inline HarnessOptions with_secrets(platform::CredentialStore* secrets) {
  HarnessOptions options;
  options.secrets = secrets;
  return options;
}

class LibraryTest : public ::testing::Test {
 public:
  static nlohmann::json host_input(const std::string& group_id, const std::string& name,
                                   const std::string& auth_type = "password") {
    return {{"group_id", group_id},
            {"name", name},
            {"hostname", name + ".example"},
            {"port", 22},
            {"username", "me"},
            {"auth_type", auth_type},
            {"require_biometrics", false},
            {"tunnel_type", "none"}};
  }

 protected:
  explicit LibraryTest(HarnessOptions options = {}) : h(std::move(options)) {}

  void SetUp() override {
    auto r = h.invoke("initialize_user_session", {{"userId", "local"}});
    ASSERT_TRUE(r) << r.error();
    pool = *get_db_pool(h.state());
  }

  // A new group's id.
  std::string group(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    nlohmann::json args = {{"name", name}};
    if (parent) args["parentId"] = *parent;
    return h.call_ok("create_group", args)["id"].get<std::string>();
  }

  // A new host's id.
  std::string host(const std::string& group_id, const std::string& name) {
    return h.call_ok("create_host", {{"data", host_input(group_id, name)}})["id"]
        .get<std::string>();
  }

  void sql(const std::string& statement, std::vector<db::Param> params = {}) {
    auto r = pool->execute(statement, std::move(params));
    ASSERT_TRUE(r) << statement << ": " << r.error();
  }

  // One text column of one row (nullopt for NULL or no row).
  std::optional<std::string> text(const std::string& query, std::vector<db::Param> params = {}) {
    auto row = pool->fetch_optional(query, std::move(params));
    if (!row || !*row) return std::nullopt;
    auto v = (*row)->optional_text("v");
    return v ? *v : std::nullopt;
  }

  std::int64_t number(const std::string& query, std::vector<db::Param> params = {}) {
    auto row = pool->fetch_one(query, std::move(params));
    if (!row) {
      ADD_FAILURE() << query << ": " << row.error();
      return -1;
    }
    return *row->int64("v");
  }

  // Every group and host row with its place, key, stamp and deletion, in one text: what a
  // command that fails must leave as it was.
  std::optional<std::string> library_rows() {
    return text(
        "SELECT group_concat(line, ';') AS v FROM ("
        "SELECT id || ',' || IFNULL(parent_id, '-') || ',' || sort_order || ',' || updated_at || "
        "',' || IFNULL(deleted_at, '-') AS line FROM groups UNION ALL "
        "SELECT id || ',' || group_id || ',' || sort_order || ',' || IFNULL(key_id, '-') || ',' || "
        "updated_at || ',' || IFNULL(deleted_at, '-') FROM hosts ORDER BY line)");
  }

  // sort_order by id of the rows of `table` that match `where`.
  std::map<std::string, std::int64_t> sort_orders(const std::string& table,
                                                  const std::string& where,
                                                  std::vector<db::Param> params = {}) {
    std::map<std::string, std::int64_t> out;
    auto rows = pool->fetch_all("SELECT id, sort_order FROM " + table + " WHERE " + where,
                                std::move(params));
    if (!rows) ADD_FAILURE() << rows.error();
    for (const auto& row : *rows) out[*row.text("id")] = *row.int64("sort_order");
    return out;
  }

  // Lets SQLite's millisecond clock move on, so that a later timestamp differs.
  static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

  BackendHarness h;
  PoolHandle pool;
};

}  // namespace tarvix::testing
