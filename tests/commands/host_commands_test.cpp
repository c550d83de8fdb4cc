// Creating, editing and soft-deleting hosts on a real database file.
#include <regex>

#include "commands/library_test.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::LibraryTest;

using HostCommands = LibraryTest;

TEST_F(HostCommands, CreateAnswersTheStoredRow) {
  const std::string g = group("G");
  json answer = h.call_ok("create_host", {{"data", host_input(g, "web")}});
  ASSERT_TRUE(answer.is_object());
  std::vector<std::string> keys;
  for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
  // nlohmann sorts keys; the order on the wire is checked by the records' own tests.
  EXPECT_EQ(keys.size(), 15u);
  EXPECT_TRUE(std::regex_match(answer["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}")))
      << answer["id"];
  EXPECT_EQ(answer["group_id"], g);
  EXPECT_EQ(answer["hostname"], "web.example");
  EXPECT_EQ(answer["sort_order"], 0);
  EXPECT_TRUE(answer["require_biometrics"].is_boolean());
  EXPECT_TRUE(answer["key_path"].is_null());
  EXPECT_TRUE(answer["key_id"].is_null());
  EXPECT_TRUE(answer["deleted_at"].is_null());
  EXPECT_EQ(answer["created_at"], answer["updated_at"]);
  EXPECT_TRUE(std::regex_match(answer["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_EQ(text("SELECT name AS v FROM hosts WHERE id = ?", {answer["id"].get<std::string>()}),
            "web");
}

TEST_F(HostCommands, NewHostsGoAfterTheHighestLiveSibling) {
  struct Case {
    std::vector<std::pair<int, bool>> existing;  // sort_order, soft-deleted
    int expected;
  };
  const Case cases[] = {
      {{}, 0},
      {{{0, false}, {2, false}}, 3},
      {{{0, false}, {1, false}, {5, true}}, 2},
      {{{7, true}}, 0},
  };
  for (const auto& c : cases) {
    const std::string g = group("G");
    for (const auto& [order, deleted] : c.existing) {
      const std::string id = host(g, "h");
      sql("UPDATE hosts SET sort_order = ?, deleted_at = CASE WHEN ? THEN 'x' END WHERE id = ?",
          {db::param(order), db::param(deleted), db::param(id)});
    }
    EXPECT_EQ(h.call_ok("create_host", {{"data", host_input(g, "new")}})["sort_order"], c.expected);
  }
}

TEST_F(HostCommands, AuthTypeMustMatchExactly) {
  const std::string g = group("G");
  const std::string id = host(g, "kept");
  for (const std::string bad : {"Password", "password ", " key", "", "ssh", "AGENT"}) {
    auto created = h.invoke("create_host", {{"data", host_input(g, "x", bad)}});
    ASSERT_FALSE(created) << bad;
    EXPECT_EQ(created.error(), "Invalid auth_type: " + bad);
    auto updated = h.invoke("update_host", {{"id", id}, {"data", host_input(g, "x", bad)}});
    ASSERT_FALSE(updated) << bad;
    EXPECT_EQ(updated.error(), "Invalid auth_type: " + bad);
  }
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts"), 1);
  EXPECT_EQ(text("SELECT name AS v FROM hosts WHERE id = ?", {id}), "kept");
  for (const std::string good : {"password", "key", "agent"})
    EXPECT_TRUE(h.invoke("create_host", {{"data", host_input(g, "x", good)}})) << good;
}

TEST_F(HostCommands, NoDatabaseComesBeforeTheAuthTypeCheck) {
  testing::BackendHarness fresh;
  for (const char* command : {"create_host", "update_host"}) {
    auto r = fresh.invoke(command, {{"id", "x"}, {"data", host_input("g", "x", "bogus")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Database not initialized. Please log in.");
  }
}

TEST_F(HostCommands, ReferencesMustNameExistingRows) {
  const std::string g = group("G");
  json unknown_key = host_input(g, "x", "key");
  unknown_key["key_id"] = "no-such-key";
  for (const json& data : {host_input("no-such-group", "x"), unknown_key}) {
    auto r = h.invoke("create_host", {{"data", data}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), testing::kForeignKeyFailed);
  }
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts"), 0);
}

TEST_F(HostCommands, UpdateChangesTheFieldsButNeverTheGroupOrPlace) {
  const std::string g1 = group("G1"), g2 = group("G2");
  host(g1, "first");
  const std::string id = host(g1, "second");
  const auto before = text("SELECT created_at AS v FROM hosts WHERE id = ?", {id});
  tick();
  json data = host_input(g2, "renamed", "key");
  data["port"] = -1;
  data["key_path"] = "/home/me/.ssh/id";
  data["require_biometrics"] = true;
  data["tunnel_type"] = "cloudflare";
  EXPECT_EQ(h.call_ok("update_host", {{"id", id}, {"data", data}}), nullptr);

  auto row = *pool->fetch_one("SELECT * FROM hosts WHERE id = ?", {id});
  EXPECT_EQ(*row.text("name"), "renamed");
  EXPECT_EQ(*row.int32("port"), -1);
  EXPECT_EQ(*row.text("auth_type"), "key");
  EXPECT_EQ(*row.optional_text("key_path"), "/home/me/.ssh/id");
  EXPECT_TRUE(*row.boolean("require_biometrics"));
  EXPECT_EQ(*row.text("tunnel_type"), "cloudflare");
  EXPECT_EQ(*row.text("group_id"), g1);
  EXPECT_EQ(*row.int32("sort_order"), 1);
  EXPECT_EQ(*row.text("created_at"), before);
  EXPECT_GT(*row.text("updated_at"), *before);

  // Unknown ids answer null and change nothing.
  const auto stamp = text("SELECT max(updated_at) AS v FROM hosts");
  EXPECT_EQ(h.call_ok("update_host", {{"id", "nope"}, {"data", data}}), nullptr);
  EXPECT_EQ(h.call_ok("delete_host", {{"id", "nope"}}), nullptr);
  EXPECT_EQ(text("SELECT max(updated_at) AS v FROM hosts"), stamp);
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE deleted_at IS NOT NULL"), 0);
}

TEST_F(HostCommands, DeleteIsSoftAndKeepsTheSiblingsAndThePassword) {
  const std::string g = group("G");
  const std::string a = host(g, "a"), b = host(g, "b"), c = host(g, "c");
  ASSERT_EQ(h.call_ok("store_credential", {{"hostId", b}, {"credential", "pw"}}), nullptr);
  EXPECT_EQ(h.call_ok("delete_host", {{"id", b}}), nullptr);

  auto row = *pool->fetch_one("SELECT * FROM hosts WHERE id = ?", {b});
  ASSERT_TRUE(row.optional_text("deleted_at")->has_value());
  EXPECT_EQ(**row.optional_text("deleted_at"), *row.text("updated_at"));
  EXPECT_EQ(sort_orders("hosts", "deleted_at IS NULL"),
            (std::map<std::string, std::int64_t>{{a, 0}, {c, 2}}));
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", b}}), true);

  // Editing a deleted host leaves it deleted; deleting again moves both stamps.
  const auto first = row.optional_text("deleted_at")->value();
  tick();
  EXPECT_EQ(h.call_ok("update_host", {{"id", b}, {"data", host_input(g, "b2")}}), nullptr);
  EXPECT_EQ(text("SELECT deleted_at AS v FROM hosts WHERE id = ?", {b}), first);
  EXPECT_EQ(text("SELECT name AS v FROM hosts WHERE id = ?", {b}), "b2");
  EXPECT_EQ(h.call_ok("delete_host", {{"id", b}}), nullptr);
  EXPECT_GT(*text("SELECT deleted_at AS v FROM hosts WHERE id = ?", {b}), first);
}

TEST_F(HostCommands, IllFormedDataIsRefusedByTheShell) {
  const std::string g = group("G");
  json data = host_input(g, "x");
  data.erase("hostname");
  auto r = h.invoke("create_host", {{"data", data}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `data` for command `create_host`: missing field `hostname`");
  data = host_input(g, "x");
  data["port"] = 1ll << 40;
  r = h.invoke("update_host", {{"id", "x"}, {"data", data}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `data` for command `update_host`: "), std::string::npos);
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts"), 0);
}

}  // namespace
}  // namespace tarvix
