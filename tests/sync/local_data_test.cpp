// Exporting every local row and upserting the records that sync takes from the cloud.
#include <gtest/gtest.h>

#include "sync/sync_records.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

constexpr const char* kForeignKey =
    "error returned from database: (code: 787) FOREIGN KEY constraint failed";

class LocalData : public ::testing::Test {
 protected:
  void upsert(const std::string& what, const json& list) {
    h.call_ok("upsert_local_" + what, {{what, list}});
  }
  std::string upsert_error(const std::string& what, const json& list) {
    auto r = h.invoke("upsert_local_" + what, {{what, list}});
    EXPECT_FALSE(r);
    return r ? std::string() : r.error();
  }
  std::vector<std::string> ids(const std::string& table) {
    std::vector<std::string> out;
    const json local = h.call_ok("get_local_data");
    for (const auto& row : local[table]) out.push_back(row["id"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  OpenedBackend h;
};

TEST(LocalDataWithoutSession, EveryCommandNeedsTheDatabase) {
  BackendHarness h;
  const std::pair<const char*, json> calls[] = {
      {"get_local_data", json::object()},
      {"upsert_local_groups", {{"groups", json::array()}}},
      {"upsert_local_hosts", {{"hosts", json::array()}}},
  };
  for (const auto& [command, args] : calls) {
    auto r = h.invoke(command, args);
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), "Database not initialized. Please log in.");
  }
}

TEST_F(LocalData, NewDatabaseExportsThreeEmptyLists) {
  auto r = h.invoke("get_local_data");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text, R"({"groups":[],"hosts":[],"ssh_keys":[]})");
  EXPECT_EQ(h.call_ok("upsert_local_groups", {{"groups", json::array()}}), nullptr);
  EXPECT_EQ(h.call_ok("upsert_local_hosts", {{"hosts", json::array()}}), nullptr);
}

TEST_F(LocalData, ExportCarriesEveryRowAsStored) {
  const json parent = group_json("g1");
  const json child = group_json("g2", "g1");
  upsert("groups", json::array({parent, child}));
  json host = host_json("h1", "g2");
  host["require_biometrics"] = true;
  host["key_path"] = "/home/me/.ssh/id_ed25519";
  host["deleted_at"] = "2026-03-02T00:00:00.000Z";
  upsert("hosts", json::array({host}));
  h.sql(
      "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, deleted_at) VALUES "
      "('k1', 'deploy', NULL, 'c', 'u', 'd')");

  EXPECT_EQ(h.local_row("groups", "g1"), parent);
  EXPECT_EQ(h.local_row("groups", "g2"), child);
  EXPECT_EQ(h.local_row("hosts", "h1"), host);
  EXPECT_EQ(h.local_row("ssh_keys", "k1"), json({{"id", "k1"},
                                                 {"name", "deploy"},
                                                 {"username", nullptr},
                                                 {"created_at", "c"},
                                                 {"updated_at", "u"},
                                                 {"deleted_at", "d"}}));
}

TEST_F(LocalData, UpsertOverwritesAllButCreatedAt) {
  upsert("groups", json::array({group_json("g1"), group_json("g2")}));
  upsert("hosts", json::array({host_json("h1", "g1")}));

  json group = group_json("g1", "g2", "2020-01-01T00:00:00.000Z");  // older than the local row
  group["name"] = "Renamed";
  group["sort_order"] = 7;
  group["created_at"] = "2030-01-01T00:00:00.000Z";
  group["deleted_at"] = "2026-04-01T00:00:00.000Z";
  json host = host_json("h1", "g2");
  host["hostname"] = "enc:v1:left:as-is";
  host["username"] = "enc:v1:";
  host["port"] = 70000;
  host["tunnel_type"] = "wormhole";
  host["auth_type"] = "agent";
  host["created_at"] = "2030-01-01T00:00:00.000Z";
  host["updated_at"] = "2020-01-01T00:00:00.000Z";
  for (int round = 0; round < 2; ++round) {
    upsert("groups", json::array({group}));
    upsert("hosts", json::array({host}));
  }
  json stored_group = group;
  stored_group["created_at"] = "2026-01-01T09:00:00.000Z";
  json stored_host = host;
  stored_host["created_at"] = "2026-01-01T09:00:00.000Z";
  EXPECT_EQ(h.local_row("groups", "g1"), stored_group);
  EXPECT_EQ(h.local_row("hosts", "h1"), stored_host);
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h1"}));

  // A record without deleted_at brings the row back.
  stored_host["deleted_at"] = nullptr;
  host["deleted_at"] = "2026-05-01T00:00:00.000Z";
  upsert("hosts", json::array({host}));
  host["deleted_at"] = nullptr;
  upsert("hosts", json::array({host}));
  EXPECT_EQ(h.local_row("hosts", "h1"), stored_host);
}

TEST_F(LocalData, FirstFailingRecordStopsTheListAndKeepsNothingOfIt) {
  // A child listed before its new parent is refused; listed after it, both are stored.
  EXPECT_EQ(upsert_error("groups", json::array({group_json("a"), group_json("c", "p"),
                                                group_json("p"), group_json("z")})),
            kForeignKey);
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{}));
  upsert("groups", json::array({group_json("a"), group_json("p"), group_json("c", "p")}));
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{"a", "c", "p"}));

  // A stored row that the failing list updates before its fault keeps its old values.
  upsert("hosts", json::array({host_json("h0", "a")}));
  const json stored_h0 = h.local_row("hosts", "h0");
  json renamed_h0 = host_json("h0", "a");
  renamed_h0["name"] = "Renamed";
  json missing_key = host_json("h5", "a");
  missing_key["key_id"] = "no-such-key";
  json bad_auth = host_json("h6", "a");
  bad_auth["auth_type"] = "certificate";
  struct Case {
    json host;
    std::string error;
  };
  const Case cases[] = {
      {host_json("h3", "no-such-group"), kForeignKey},
      {missing_key, kForeignKey},
      {bad_auth,
       "error returned from database: (code: 275) CHECK constraint failed: auth_type IN "
       "('password', 'key', 'agent')"},
  };
  for (const auto& c : cases) {
    const std::string error =
        upsert_error("hosts", json::array({renamed_h0, host_json("h1", "a"), host_json("h2", "c"),
                                           c.host, host_json("h9", "a")}));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ids("hosts"), (std::vector<std::string>{"h0"}));
    EXPECT_EQ(h.local_row("hosts", "h0"), stored_h0);
  }
}

TEST_F(LocalData, MalformedListsAreRefusedBeforeAnythingIsWritten) {
  json bad = group_json("g2");
  bad.erase("name");
  auto r = h.invoke("upsert_local_groups", {{"groups", json::array({group_json("g1"), bad})}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("invalid args `groups` for command `upsert_local_groups`: ", 0), 0u)
      << r.error();
  EXPECT_TRUE(ids("groups").empty());
}

}  // namespace
}  // namespace tarvix::testing
