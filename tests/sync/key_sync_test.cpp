// Sealing an SSH key for upload and taking in keys and deletions that came from the cloud.
#include <gtest/gtest.h>

#include "runtime/base64.h"
#include "sync/sync_records.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

constexpr const char* kKeyText =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE "
    "KEY-----\n";

// `record` with one field replaced.
json with(json record, const char* field, json value) {
  record[field] = std::move(value);
  return record;
}

class KeySync : public ::testing::Test {
 protected:
  void add_key(const std::string& id, const std::optional<std::string>& passphrase,
               bool deleted = false) {
    h.sql(
        "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, deleted_at) VALUES ('" +
        id + "', 'Key " + id +
        "', 'deploy', '2026-01-01T09:00:00.000Z', "
        "'2026-03-01T10:00:00.000Z', " +
        (deleted ? "'2026-03-02T00:00:00.000Z'" : "NULL") + ")");
    ASSERT_TRUE(secrets.set_secret("tarvix_keys", id, kKeyText));
    if (passphrase) {
      ASSERT_TRUE(secrets.set_secret("tarvix_key_passphrases", id, *passphrase));
    }
  }
  void set_sync_key(const std::string& text) {
    ASSERT_TRUE(secrets.set_secret("tarvix_sync", "global_sync_key:local", text));
  }
  std::string error_of(const std::string& command, const json& args) {
    auto r = h.invoke(command, args);
    EXPECT_FALSE(r) << r->text;
    return r ? std::string() : r.error();
  }
  std::optional<std::string> secret(const std::string& service, const std::string& id) {
    auto r = secrets.get_secret(service, id);
    if (r) return *r;
    EXPECT_EQ(r.error(), platform::kNoEntry);
    return std::nullopt;
  }
  json prepare(const std::string& id) { return h.call_ok("prepare_key_for_sync", {{"id", id}}); }
  // A stored host in a new group that logs in with the key `key_id`.
  json host_with_key(const std::string& id, const std::string& key_id) {
    h.call_ok("upsert_local_groups", {{"groups", json::array({group_json("g1")})}});
    json host = host_json(id, "g1");
    host["auth_type"] = "key";
    host["key_id"] = key_id;
    h.call_ok("upsert_local_hosts", {{"hosts", json::array({host})}});
    return host;
  }

  FlakyStore store;
  OpenedBackend h{with_store(store)};
  platform::CredentialStore& secrets = store;
};

TEST_F(KeySync, DeletedKeyTravelsAsATombstoneWithoutSyncKey) {
  add_key("k1", "pw", /*deleted=*/true);
  auto r = h.invoke("prepare_key_for_sync", {{"id", "k1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text,
            R"({"id":"k1","name":"Key k1","username":"deploy","encrypted_key_content":null,)"
            R"("encrypted_passphrase":null,"key_nonce":null,"passphrase_nonce":null,)"
            R"("created_at":"2026-01-01T09:00:00.000Z","updated_at":"2026-03-01T10:00:00.000Z",)"
            R"("deleted_at":"2026-03-02T00:00:00.000Z"})");
}

TEST_F(KeySync, PreparedKeyIsSealedWithItsOwnNonces) {
  set_sync_key(kSyncKey);
  add_key("k1", "correct horse");
  const json a = prepare("k1");
  const json b = prepare("k1");
  for (const auto& p : {a, b}) {
    EXPECT_EQ(p["id"], "k1");
    EXPECT_EQ(p["name"], "Key k1");
    EXPECT_EQ(p["username"], "deploy");
    EXPECT_EQ(p["created_at"], "2026-01-01T09:00:00.000Z");
    EXPECT_EQ(p["updated_at"], "2026-03-01T10:00:00.000Z");
    EXPECT_EQ(p["deleted_at"], nullptr);
    EXPECT_EQ(p["key_nonce"].get<std::string>().size(), 16u);
    EXPECT_EQ(p["passphrase_nonce"].get<std::string>().size(), 16u);
    EXPECT_NE(p["key_nonce"], p["passphrase_nonce"]);
    EXPECT_FALSE(base64_decode(p["encrypted_key_content"].get<std::string>())->empty());
  }
  EXPECT_NE(a["key_nonce"], b["key_nonce"]);
  EXPECT_NE(a["encrypted_key_content"], b["encrypted_key_content"]);

  // Each opens to the same secrets here after they were lost.
  for (const auto& p : {a, b}) {
    ASSERT_TRUE(secrets.delete_secret("tarvix_keys", "k1"));
    ASSERT_TRUE(secrets.delete_secret("tarvix_key_passphrases", "k1"));
    h.call_ok("import_synced_key", {{"payload", p}});
    EXPECT_EQ(secret("tarvix_keys", "k1"), kKeyText);
    EXPECT_EQ(secret("tarvix_key_passphrases", "k1"), "correct horse");
  }
}

TEST_F(KeySync, SealedLengthsFollowTheSecret) {
  set_sync_key(kSyncKey);
  h.sql("INSERT INTO ssh_keys (id, name) VALUES ('k100', 'n')");
  ASSERT_TRUE(secrets.set_secret("tarvix_keys", "k100", std::string(100, 'k')));
  const json p = prepare("k100");
  EXPECT_EQ(p["encrypted_key_content"].get<std::string>().size(), 156u);
  EXPECT_EQ(p["key_nonce"].get<std::string>().size(), 16u);
}

TEST_F(KeySync, NoOrEmptyPassphraseTravelsAsNull) {
  set_sync_key(kSyncKey);
  add_key("none", std::nullopt);
  add_key("empty", "");
  for (const char* id : {"none", "empty"}) {
    const json p = prepare(id);
    EXPECT_EQ(p["encrypted_passphrase"], nullptr) << id;
    EXPECT_EQ(p["passphrase_nonce"], nullptr) << id;
    EXPECT_TRUE(p["encrypted_key_content"].is_string());
  }
}

TEST_F(KeySync, PrepareFailures) {
  add_key("k1", "pw");
  EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "nope"}}),
            "no rows returned by a query that expected to return at least one row");
  EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "k1"}}),
            "E2EE Sync Key is not set on this device");
  const std::pair<std::string, std::string> damaged[] = {
      {"AAECAwQFBgcICQoLDA0ODw==", "Invalid sync key length: expected 32 bytes, got 16"},
      {kSyncKey.substr(0, 43), "Invalid base64 in sync key: Invalid padding"},
  };
  for (const auto& [stored, error] : damaged) {
    set_sync_key(stored);
    EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "k1"}}), error);
  }
  set_sync_key(kSyncKey + "\n");  // trimmed by the key sync
  EXPECT_TRUE(prepare("k1").is_object());
  ASSERT_TRUE(secrets.delete_secret("tarvix_keys", "k1"));
  EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "k1"}}),
            "Private key content not found locally in secure storage for ID: k1");
}

TEST_F(KeySync, ImportOfANewKeyFilesItsRowAndSecrets) {
  set_sync_key(kSyncKey);
  add_key("k1", "pw");
  json payload = prepare("k1");
  payload["id"] = "k2";
  payload["name"] = "Imported";
  payload["username"] = nullptr;
  EXPECT_EQ(h.call_ok("import_synced_key", {{"payload", payload}}), nullptr);
  EXPECT_EQ(h.local_row("ssh_keys", "k2"), json({{"id", "k2"},
                                                 {"name", "Imported"},
                                                 {"username", nullptr},
                                                 {"created_at", "2026-01-01T09:00:00.000Z"},
                                                 {"updated_at", "2026-03-01T10:00:00.000Z"},
                                                 {"deleted_at", nullptr}}));
  EXPECT_EQ(secret("tarvix_keys", "k2"), kKeyText);
  EXPECT_EQ(secret("tarvix_key_passphrases", "k2"), "pw");
}

TEST_F(KeySync, ImportOverAnExistingRowKeepsCreatedAtAndRevives) {
  set_sync_key(kSyncKey);
  add_key("k1", "old passphrase", /*deleted=*/true);
  add_key("k2", std::nullopt);
  json payload = prepare("k2");
  payload["id"] = "k1";
  payload["name"] = "Renamed";
  payload["created_at"] = "2030-01-01T00:00:00.000Z";
  payload["updated_at"] = "2020-01-01T00:00:00.000Z";
  h.call_ok("import_synced_key", {{"payload", payload}});
  const json row = h.local_row("ssh_keys", "k1");
  EXPECT_EQ(row["name"], "Renamed");
  EXPECT_EQ(row["created_at"], "2026-01-01T09:00:00.000Z");
  EXPECT_EQ(row["updated_at"], "2020-01-01T00:00:00.000Z");
  EXPECT_EQ(row["deleted_at"], nullptr);
  // Imported without a passphrase: the old one goes.
  EXPECT_EQ(secret("tarvix_key_passphrases", "k1"), std::nullopt);
}

TEST_F(KeySync, HalfAPassphraseMeansNone) {
  set_sync_key(kSyncKey);
  add_key("k1", "pw");
  const json full = prepare("k1");
  for (const auto& payload :
       {with(full, "passphrase_nonce", nullptr), with(full, "encrypted_passphrase", nullptr),
        with(full, "encrypted_passphrase", "")}) {
    ASSERT_TRUE(secrets.set_secret("tarvix_key_passphrases", "k1", "pw"));
    h.call_ok("import_synced_key", {{"payload", payload}});
    EXPECT_EQ(secret("tarvix_keys", "k1"), kKeyText);
    EXPECT_EQ(secret("tarvix_key_passphrases", "k1"), std::nullopt);
  }
}

TEST_F(KeySync, PayloadThatCannotBeOpenedChangesNothing) {
  set_sync_key(kSyncKey);
  add_key("k1", "pw");
  const json good = prepare("k1");
  h.sql("UPDATE ssh_keys SET name = 'Local' WHERE id = 'k1'");
  const std::pair<json, std::string> cases[] = {
      {with(good, "encrypted_key_content", nullptr), "Missing encrypted key content in payload"},
      {with(good, "key_nonce", nullptr), "Missing key nonce in payload"},
      {with(good, "encrypted_key_content", "abc"), "Invalid ciphertext base64: Invalid padding"},
      {with(good, "passphrase_nonce", good["key_nonce"]),
       "Decryption error: authentication failed"},
  };
  for (const auto& [payload, error] : cases) {
    EXPECT_EQ(error_of("import_synced_key", {{"payload", payload}}), error);
  }
  set_sync_key(kOtherSyncKey);
  EXPECT_EQ(error_of("import_synced_key", {{"payload", good}}),
            "Decryption error: authentication failed");
  EXPECT_EQ(h.local_row("ssh_keys", "k1")["name"], "Local");
  EXPECT_EQ(secret("tarvix_keys", "k1"), kKeyText);
  EXPECT_EQ(secret("tarvix_key_passphrases", "k1"), "pw");
}

TEST_F(KeySync, LiveImportNeedsTheSyncKeyFirst) {
  json payload = {{"id", "k1"}, {"name", "n"}, {"created_at", "c"}, {"updated_at", "u"}};
  EXPECT_EQ(error_of("import_synced_key", {{"payload", payload}}),
            "E2EE Sync Key is not set on this device");
  EXPECT_EQ(h.local_row("ssh_keys", "k1"), nullptr);
}

TEST_F(KeySync, AFailureMidwayLeavesTheDatabaseAsItWas) {
  set_sync_key(kSyncKey);
  add_key("k1", "pw");
  host_with_key("h1", "k1");
  json live = prepare("k1");
  live["id"] = "k2";
  const json tombstone = with(with(live, "id", "k1"), "deleted_at", "2026-04-01T00:00:00.000Z");
  const json linked_host = h.local_row("hosts", "h1");
  const json stored_key = h.local_row("ssh_keys", "k1");

  // A live key whose secret cannot be stored leaves no row behind.
  store.writes_fail = true;
  EXPECT_EQ(error_of("import_synced_key", {{"payload", live}}), kLocked);
  store.writes_fail = false;
  EXPECT_EQ(h.local_row("ssh_keys", "k2"), nullptr);

  // A tombstone whose row cannot be written keeps the hosts linked.
  h.sql(
      "CREATE TRIGGER refuse BEFORE UPDATE ON ssh_keys BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_NE(error_of("import_synced_key", {{"payload", tombstone}}).find("refused"),
            std::string::npos);
  EXPECT_EQ(h.local_row("hosts", "h1"), linked_host);
  EXPECT_EQ(h.local_row("ssh_keys", "k1"), stored_key);
  EXPECT_EQ(secret("tarvix_keys", "k1"), kKeyText);
}

TEST_F(KeySync, TombstoneRemovesSecretsAndUnlinksHosts) {
  add_key("k1", "pw");
  const json host = host_with_key("h1", "k1");

  const json tombstone = {{"id", "k1"},
                          {"name", "Gone"},
                          {"username", nullptr},
                          {"encrypted_key_content", "ignored"},
                          {"created_at", "2030-01-01T00:00:00.000Z"},
                          {"updated_at", "2026-04-01T00:00:00.000Z"},
                          {"deleted_at", "2026-04-01T00:00:00.000Z"}};
  EXPECT_EQ(h.call_ok("import_synced_key", {{"payload", tombstone}}), nullptr);
  EXPECT_EQ(secret("tarvix_keys", "k1"), std::nullopt);
  EXPECT_EQ(secret("tarvix_key_passphrases", "k1"), std::nullopt);
  json unlinked = host;
  unlinked["key_id"] = nullptr;
  EXPECT_EQ(h.local_row("hosts", "h1"), unlinked);  // updated_at untouched
  EXPECT_EQ(h.local_row("ssh_keys", "k1"), json({{"id", "k1"},
                                                 {"name", "Gone"},
                                                 {"username", nullptr},
                                                 {"created_at", "2026-01-01T09:00:00.000Z"},
                                                 {"updated_at", "2026-04-01T00:00:00.000Z"},
                                                 {"deleted_at", "2026-04-01T00:00:00.000Z"}}));

  // A deletion of a key never held here is kept as a soft-deleted row.
  json unknown = tombstone;
  unknown["id"] = "k9";
  h.call_ok("import_synced_key", {{"payload", unknown}});
  EXPECT_EQ(h.local_row("ssh_keys", "k9")["deleted_at"], "2026-04-01T00:00:00.000Z");
  EXPECT_EQ(h.local_row("ssh_keys", "k9")["created_at"], "2030-01-01T00:00:00.000Z");
}

TEST(KeySyncWithoutSession, BothCommandsNeedTheDatabase) {
  BackendHarness h;
  const json payload = {{"id", "k1"}, {"name", "n"}, {"created_at", "c"}, {"updated_at", "u"}};
  for (const auto& [command, args] :
       {std::pair<const char*, json>{"prepare_key_for_sync", {{"id", "k1"}}},
        std::pair<const char*, json>{"import_synced_key", {{"payload", payload}}}}) {
    auto r = h.invoke(command, args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Database not initialized. Please log in.");
  }
}

// A passphrase entry that exists but cannot be read must not travel as "no passphrase":
// importing that would delete the passphrase on every other device.
TEST_F(KeySync, UnreadablePassphraseFailsThePreparation) {
  set_sync_key(kSyncKey);
  add_key("k1", "pw");
  store.unreadable.insert({"tarvix_key_passphrases", "k1"});
  EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "k1"}}), kLocked);
  store.unreadable.insert({"tarvix_sync", "global_sync_key:local"});
  EXPECT_EQ(error_of("prepare_key_for_sync", {{"id", "k1"}}), kLocked);
}

}  // namespace
}  // namespace tarvix::testing
