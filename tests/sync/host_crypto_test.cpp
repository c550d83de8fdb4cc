// Sealing and opening the user name and host name of hosts that travel through sync.
#include <gtest/gtest.h>

#include "sync/field_codec.h"
#include "sync/sync_records.h"

namespace tarvix::testing {
namespace {

using nlohmann::json;

class HostCrypto : public ::testing::Test {
 protected:
  void store_key(const std::string& text) {
    ASSERT_TRUE(h.memory_secrets().set_secret("tarvix_sync", "global_sync_key:local", text));
  }
  std::string error_of(const std::string& command, const json& hosts) {
    auto r = h.invoke(command, {{"hosts", hosts}});
    EXPECT_FALSE(r) << r->text;
    return r ? std::string() : r.error();
  }
  BackendHarness h;
};

TEST_F(HostCrypto, PreparedHostsCarryOnlyTheTwoFieldsSealed) {
  store_key(kSyncKey);
  json host = host_json("h1", "g1");
  host["username"] = "";
  const json sent = json::array({host, host_json("h2", "g1")});
  const json prepared = h.call_ok("prepare_hosts_for_sync", {{"hosts", sent}});
  ASSERT_EQ(prepared.size(), 2u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    for (const auto& [field, value] : sent[i].items()) {
      if (field == "username" || field == "hostname") {
        EXPECT_TRUE(sync::is_encrypted_field(prepared[i][field].get<std::string>()));
        EXPECT_NE(prepared[i][field], value);
      } else {
        EXPECT_EQ(prepared[i][field], value) << field;
      }
    }
  }
  EXPECT_EQ(prepared[0]["username"].get<std::string>().size(), 48u);  // the empty text
  EXPECT_EQ(h.call_ok("decrypt_synced_hosts", {{"hosts", prepared}}), sent);
  // Sealing again leaves sealed values alone.
  EXPECT_EQ(h.call_ok("prepare_hosts_for_sync", {{"hosts", prepared}}), prepared);
}

TEST_F(HostCrypto, OpensGoldenFieldsAndMixedHosts) {
  store_key(kSyncKey);
  json sealed_name = host_json("h1", "g1");
  sealed_name["hostname"] =
      "enc:v1:oKGio6Slpqeoqaqr:aMlVb3zIq8PUaoF6nZbTnuU/vs8vDx2Myx+s5D4EgJwkQHENrno=";
  json sealed_user = host_json("h2", "g1");
  sealed_user["username"] = "enc:v1:oKGio6Slpqeoqaqr:fsQXK+A8y2tKeJeCnugdCyFelpQ=";
  const json plain = host_json("h3", "g1");
  const json opened = h.call_ok("decrypt_synced_hosts",
                                {{"hosts", json::array({sealed_name, sealed_user, plain})}});
  EXPECT_EQ(opened[0]["hostname"], "db-01.internal.example");
  EXPECT_EQ(opened[0]["username"], sealed_name["username"]);
  EXPECT_EQ(opened[1]["username"], "root");
  EXPECT_EQ(opened[1]["hostname"], sealed_user["hostname"]);
  EXPECT_EQ(opened[2], plain);
}

TEST_F(HostCrypto, PlainHostsNeedNoKey) {
  const json plain = json::array({host_json("h1", "g1"), host_json("h2", "g1")});
  EXPECT_EQ(h.call_ok("decrypt_synced_hosts", {{"hosts", plain}}), plain);
  EXPECT_EQ(h.call_ok("decrypt_synced_hosts", {{"hosts", json::array()}}), json::array());
  store_key("damaged");
  EXPECT_EQ(h.call_ok("decrypt_synced_hosts", {{"hosts", plain}}), plain);
}

TEST_F(HostCrypto, KeyFaultsAreAnsweredBeforeAnyHost) {
  json sealed = host_json("h1", "g1");
  sealed["username"] = "enc:v1:oKGio6Slpqeoqaqr:fsQXK+A8y2tKeJeCnugdCyFelpQ=";
  struct Case {
    std::optional<std::string> stored;
    const char* error;
  };
  const Case cases[] = {
      {std::nullopt, "Sync key not configured"},
      {kSyncKey + "\n", "Invalid sync key base64: Invalid symbol 10, offset 44."},
      {"AAECAwQFBgcICQoLDA0ODw==", "Invalid sync key length"},
  };
  for (const auto& c : cases) {
    BackendHarness fresh;
    if (c.stored) {
      ASSERT_TRUE(
          fresh.memory_secrets().set_secret("tarvix_sync", "global_sync_key:local", *c.stored));
    }
    for (const auto& [command, hosts] :
         {std::pair{"prepare_hosts_for_sync", json::array()},
          std::pair{"decrypt_synced_hosts", json::array({sealed})}}) {
      auto r = fresh.invoke(command, {{"hosts", hosts}});
      ASSERT_FALSE(r) << command;
      EXPECT_EQ(r.error(), c.error) << command;
    }
  }
}

TEST_F(HostCrypto, FirstFaultyFieldStopsTheList) {
  store_key(kSyncKey);
  BackendHarness other;
  ASSERT_TRUE(
      other.memory_secrets().set_secret("tarvix_sync", "global_sync_key:local", kOtherSyncKey));
  const json foreign =
      other.call_ok("prepare_hosts_for_sync", {{"hosts", json::array({host_json("h2", "g1")})}})[0];
  const json good =
      h.call_ok("prepare_hosts_for_sync", {{"hosts", json::array({host_json("h1", "g1")})}})[0];
  EXPECT_EQ(error_of("decrypt_synced_hosts", json::array({good, foreign})),
            "Decryption error: authentication failed");

  // Within a host the user name is opened first.
  json both_bad = good;
  both_bad["username"] = "enc:v1:no-colon";
  both_bad["hostname"] = "enc:v1::";
  EXPECT_EQ(error_of("decrypt_synced_hosts", json::array({both_bad})), "Malformed E2EE host field");
  both_bad["username"] = good["username"];
  EXPECT_EQ(error_of("decrypt_synced_hosts", json::array({both_bad})),
            "Invalid nonce length: expected 12 bytes, got 0");
}

TEST_F(HostCrypto, MalformedListIsRefusedByTheShell) {
  store_key(kSyncKey);
  for (const char* command : {"prepare_hosts_for_sync", "decrypt_synced_hosts"}) {
    auto missing = h.invoke(command, json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::string("invalid args `hosts` for command `") + command +
                                   "`: command " + command + " missing required key hosts");
    json bad = host_json("h1", "g1");
    bad["port"] = "22";
    auto wrong = h.invoke(command, {{"hosts", json::array({bad})}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().rfind(std::string("invalid args `hosts` for command `") + command, 0),
              0u)
        << wrong.error();
  }
}

}  // namespace
}  // namespace tarvix::testing
