// Hosts, groups and keys carried between two devices through a cloud copy, as the page's sync
// moves them: each device has its own data folder and its own credential store.
#include <gtest/gtest.h>

#include <map>

#include "platform/secret_service_store.h"
#include "support/secret_service_fixture.h"
#include "support/test_keys.h"
#include "sync/sync_records.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

constexpr const char* kDeployKeyText =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAAc2VjcmV0\n-----END OPENSSH "
    "PRIVATE KEY-----\n";
constexpr const char* kPassphrase = "tr0ub4dor&3";

class Device {
 public:
  // A device on the given store, or on an in-memory one.
  explicit Device(platform::CredentialStore* store = nullptr)
      : h(store ? with_store(*store) : HarnessOptions{}),
        secrets(store ? *store : h.memory_secrets()) {}

  // Everything the page would push: groups as they are, hosts and keys sealed.
  json push() {
    const json local = h.call_ok("get_local_data");
    json cloud = {{"groups", local["groups"]},
                  {"hosts", h.call_ok("prepare_hosts_for_sync", {{"hosts", local["hosts"]}})},
                  {"ssh_keys", json::array()}};
    for (const auto& key : local["ssh_keys"]) {
      cloud["ssh_keys"].push_back(h.call_ok("prepare_key_for_sync", {{"id", key["id"]}}));
    }
    return cloud;
  }

  // Takes in a cloud copy: groups, then keys (hosts refer to them), then the opened hosts.
  void pull(const json& cloud) {
    h.call_ok("upsert_local_groups", {{"groups", cloud["groups"]}});
    for (const auto& key : cloud["ssh_keys"]) h.call_ok("import_synced_key", {{"payload", key}});
    const json hosts = h.call_ok("decrypt_synced_hosts", {{"hosts", cloud["hosts"]}});
    h.call_ok("upsert_local_hosts", {{"hosts", hosts}});
  }

  // The local rows of each table by id.
  std::map<std::string, std::map<std::string, json>> rows() {
    std::map<std::string, std::map<std::string, json>> out;
    const json local = h.call_ok("get_local_data");
    for (const char* table : {"groups", "hosts", "ssh_keys"}) {
      for (const auto& row : local[table]) out[table][row["id"]] = row;
    }
    return out;
  }

  std::optional<std::string> secret(const std::string& service, const std::string& id) {
    auto r = secrets.get_secret(service, id);
    if (!r) return std::nullopt;
    return *r;
  }

  OpenedBackend h;
  platform::CredentialStore& secrets;
};

// The library of the first device: nested groups, a password host, a key host, a deleted host,
// a key with a passphrase and one without.
void fill_library(Device& a) {
  a.h.call_ok("upsert_local_groups",
              {{"groups", json::array({group_json("g-prod"), group_json("g-db", "g-prod")})}});
  a.h.sql(
      "INSERT INTO ssh_keys (id, name, username) VALUES ('k-deploy', 'Deploy', 'ci'), "
      "('k-plain', 'Plain', NULL)");
  ASSERT_TRUE(a.secrets.set_secret("tarvix_keys", "k-deploy", kDeployKeyText));
  ASSERT_TRUE(a.secrets.set_secret("tarvix_key_passphrases", "k-deploy", kPassphrase));
  ASSERT_TRUE(a.secrets.set_secret("tarvix_keys", "k-plain", "plain key text"));
  json web = host_json("h-web", "g-prod");
  web["hostname"] = "web-01.corp.internal";
  web["username"] =
      "w\xc3\xa9"
      "b-admin";
  json db = host_json("h-db", "g-db");
  db["auth_type"] = "key";
  db["key_id"] = "k-deploy";
  db["require_biometrics"] = true;
  db["tunnel_type"] = "cloudflare";
  json old = host_json("h-old", "g-prod");
  old["deleted_at"] = "2026-02-02T00:00:00.000Z";
  a.h.call_ok("upsert_local_hosts", {{"hosts", json::array({web, db, old})}});
}

void round_trip(Device& a, Device& b) {
  const json key = a.h.call_ok("generate_sync_key");
  b.h.call_ok("set_sync_key", {{"key", key.get<std::string>() + "\n"}});
  fill_library(a);

  const json cloud = a.push();
  const std::string wire = cloud.dump();
  for (const char* secret : {"web-01.corp.internal", "b-admin", "h-db.example.net", "BEGIN OPENSSH",
                             kPassphrase, "plain key text"}) {
    EXPECT_EQ(wire.find(secret), std::string::npos) << secret << " travels in the clear";
  }

  b.pull(cloud);
  EXPECT_EQ(b.rows(), a.rows());
  EXPECT_EQ(b.secret("tarvix_keys", "k-deploy"), kDeployKeyText);
  EXPECT_EQ(b.secret("tarvix_key_passphrases", "k-deploy"), kPassphrase);
  EXPECT_EQ(b.secret("tarvix_keys", "k-plain"), "plain key text");
  EXPECT_EQ(b.secret("tarvix_key_passphrases", "k-plain"), std::nullopt);

  // B deletes the deploy key; the deletion travels back to A.
  b.h.sql("UPDATE hosts SET key_id = NULL WHERE key_id = 'k-deploy'");
  b.h.sql(
      "UPDATE ssh_keys SET deleted_at = '2026-05-01T00:00:00.000Z', "
      "updated_at = '2026-05-01T00:00:00.000Z' WHERE id = 'k-deploy'");
  ASSERT_TRUE(b.secrets.delete_secret("tarvix_keys", "k-deploy"));
  ASSERT_TRUE(b.secrets.delete_secret("tarvix_key_passphrases", "k-deploy"));
  a.pull(b.push());
  EXPECT_EQ(a.rows(), b.rows());
  EXPECT_EQ(a.rows()["ssh_keys"]["k-deploy"]["deleted_at"], "2026-05-01T00:00:00.000Z");
  EXPECT_EQ(a.rows()["hosts"]["h-db"]["key_id"], nullptr);
  EXPECT_EQ(a.secret("tarvix_keys", "k-deploy"), std::nullopt);
  EXPECT_EQ(a.secret("tarvix_key_passphrases", "k-deploy"), std::nullopt);
  EXPECT_EQ(a.secret("tarvix_keys", "k-plain"), "plain key text");
}

TEST(TwoDevices, RoundTripOnMemoryStores) {
  Device a, b;
  round_trip(a, b);
}

TEST(TwoDevices, DeviceWithAnotherSyncKeyCannotOpenTheCopy) {
  Device a, c;
  a.h.call_ok("generate_sync_key");
  c.h.call_ok("generate_sync_key");
  fill_library(a);
  const json cloud = a.push();
  c.h.call_ok("upsert_local_groups", {{"groups", cloud["groups"]}});
  for (const auto& [command, args] :
       {std::pair<const char*, json>{"decrypt_synced_hosts", {{"hosts", cloud["hosts"]}}},
        std::pair<const char*, json>{"import_synced_key", {{"payload", cloud["ssh_keys"][0]}}}}) {
    auto r = c.h.invoke(command, args);
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), "Decryption error: authentication failed");
  }
  EXPECT_TRUE(c.rows()["ssh_keys"].empty());
}

// One device keeps its secrets in the real Secret Service, the other in memory (a process has
// one session bus, so two real stores cannot live side by side here).
class TwoDevicesOnSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = keyring.start();
    ASSERT_TRUE(started) << started.error();
    store = platform::make_secret_service_store();
  }
  SecretServiceFixture keyring;
  std::unique_ptr<platform::CredentialStore> store;
};

TEST_F(TwoDevicesOnSecretService, RoundTripFromTheRealStore) {
  Device a(store.get()), b;
  round_trip(a, b);
}

TEST_F(TwoDevicesOnSecretService, RoundTripIntoTheRealStore) {
  Device a, b(store.get());
  round_trip(a, b);
}

TEST_F(TwoDevicesOnSecretService, LockedStoreIsNeverTakenForAMissingKey) {
  Device a(store.get());
  ASSERT_TRUE(store->set_secret("tarvix_sync", "global_sync_key", kSyncKey));
  ASSERT_TRUE(store->set_secret("tarvix_sync", "global_sync_key:local", kOtherSyncKey));
  fill_library(a);
  auto locked = keyring.lock_default_collection();
  ASSERT_TRUE(locked) << locked.error();
  for (const auto& [command, args] :
       {std::pair<const char*, json>{"get_sync_key", json::object()},
        std::pair<const char*, json>{"prepare_hosts_for_sync", {{"hosts", json::array()}}},
        std::pair<const char*, json>{"prepare_key_for_sync", {{"id", "k-deploy"}}}}) {
    auto r = a.h.invoke(command, args);
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error().rfind(platform::kStoreUnreachable, 0), 0u) << command << ": " << r.error();
  }
}

}  // namespace
}  // namespace tarvix::testing

namespace tarvix::testing {
namespace {

// The library's own commands make the records on one device; the other lists them after a pull.
TEST(TwoDevices, LibraryRecordsAndTheirDeletionTravel) {
  Device a, b;
  b.h.call_ok("set_sync_key", {{"key", a.h.call_ok("generate_sync_key")}});
  const json group = a.h.call_ok("create_group", {{"name", "Prod"}, {"parentId", nullptr}});
  TestKeys made;
  const std::string deploy_key = made.make("ed25519", kPassphrase).private_text;
  const json key = a.h.call_ok("create_ssh_key", {{"data",
                                                   {{"name", "Deploy"},
                                                    {"username", "ci"},
                                                    {"private_key", deploy_key},
                                                    {"passphrase", kPassphrase}}}});
  const json host = a.h.call_ok("create_host", {{"data",
                                                 {{"group_id", group["id"]},
                                                  {"name", "db"},
                                                  {"hostname", "db.internal"},
                                                  {"port", 22},
                                                  {"username", "root"},
                                                  {"auth_type", "key"},
                                                  {"key_id", key["id"]},
                                                  {"require_biometrics", false},
                                                  {"tunnel_type", "none"}}}});
  b.pull(a.push());
  EXPECT_EQ(b.h.call_ok("get_ssh_keys"), json::array({key}));
  const json tree = b.h.call_ok("get_groups_tree");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["hosts"], json::array({host}));
  EXPECT_EQ(b.secret("tarvix_keys", key["id"]), deploy_key);
  EXPECT_EQ(b.secret("tarvix_key_passphrases", key["id"]), kPassphrase);

  a.h.call_ok("delete_ssh_key", {{"id", key["id"]}});
  b.pull(a.push());
  EXPECT_EQ(b.h.call_ok("get_ssh_keys"), json::array());
  EXPECT_EQ(b.rows()["hosts"][host["id"]]["key_id"], nullptr);
  EXPECT_EQ(b.secret("tarvix_keys", key["id"]), std::nullopt);
  EXPECT_EQ(b.secret("tarvix_key_passphrases", key["id"]), std::nullopt);
}

}  // namespace
}  // namespace tarvix::testing
