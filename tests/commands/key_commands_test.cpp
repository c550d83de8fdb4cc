// SSH key records on a real database, their secrets in the credential store.
#include "commands/library_test.h"
#include "support/test_keys.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::LibraryTest;
using testing::MemoryCredentialStore;

// A store that refuses writes to one service.
class RefusingStore : public platform::CredentialStore {
 public:
  Result<std::string> get_secret(const std::string& s, const std::string& a) override {
    return inner.get_secret(s, a);
  }
  Status set_secret(const std::string& s, const std::string& a, const std::string& v) override {
    if (s == refused_service) return fail("Platform secure storage failure: refused");
    return inner.set_secret(s, a, v);
  }
  Status delete_secret(const std::string& s, const std::string& a) override {
    return inner.delete_secret(s, a);
  }
  MemoryCredentialStore inner;
  std::string refused_service;
};

// Made before the harness that is handed it.
struct RefusingStoreHolder {
  RefusingStore store;
};

class KeyCommands : public RefusingStoreHolder, public LibraryTest {
 protected:
  KeyCommands() : LibraryTest(testing::with_secrets(&store)) {}

  static json key_input(const std::string& name, json private_key, json passphrase,
                        json username = nullptr) {
    return {{"name", name},
            {"username", username},
            {"private_key", private_key},
            {"passphrase", passphrase}};
  }
  json create(const std::string& name, const std::string& key, json passphrase = nullptr) {
    return h.call_ok("create_ssh_key", {{"data", key_input(name, key, passphrase, "git")}});
  }
  std::optional<std::string> secret(const char* service, const std::string& id) {
    auto r = store.get_secret(service, id);
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }
  std::optional<std::string> key_text(const std::string& id) { return secret("tarvix_keys", id); }
  std::optional<std::string> passphrase(const std::string& id) {
    return secret("tarvix_key_passphrases", id);
  }

  testing::TestKeys made;
  const std::string key_a = made.make("ed25519").private_text;
  const std::string key_b = made.make("ed25519").private_text;
};

TEST_F(KeyCommands, CreateKeepsTheSecretsOnlyInTheStore) {
  json with = create("with", key_a, "pass");
  std::vector<std::string> fields;
  for (auto it = with.begin(); it != with.end(); ++it) fields.push_back(it.key());
  EXPECT_EQ(fields, (std::vector<std::string>{"created_at", "deleted_at", "id", "name",
                                              "updated_at", "username"}));
  EXPECT_EQ(with["created_at"], with["updated_at"]);
  EXPECT_TRUE(with["deleted_at"].is_null());
  EXPECT_EQ(with["username"], "git");
  const std::string id = with["id"];
  EXPECT_EQ(key_text(id), key_a);
  EXPECT_EQ(passphrase(id), "pass");
  EXPECT_EQ(number("SELECT count(*) AS v FROM ssh_keys WHERE id = ?", {id}), 1);

  for (const json& none : {json(nullptr), json("")}) {
    const std::string other = create("without", key_b, none)["id"];
    EXPECT_EQ(key_text(other), key_b);
    EXPECT_EQ(passphrase(other), std::nullopt);
  }
}

TEST_F(KeyCommands, AFailedCreationLeavesNoSecretBehind) {
  sql("CREATE TRIGGER refuse BEFORE INSERT ON ssh_keys BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = h.invoke("create_ssh_key", {{"data", key_input("k", key_a, "pass")}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
  EXPECT_EQ(store.inner.size(), 0u);
  sql("DROP TRIGGER refuse");

  store.refused_service = "tarvix_key_passphrases";
  r = h.invoke("create_ssh_key", {{"data", key_input("k", key_a, "pass")}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Platform secure storage failure: refused");
  EXPECT_EQ(store.inner.size(), 0u);
  EXPECT_EQ(number("SELECT count(*) AS v FROM ssh_keys"), 0);

  store.refused_service = "tarvix_keys";
  r = h.invoke("create_ssh_key", {{"data", key_input("k", key_a, nullptr)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Platform secure storage failure: refused");
  EXPECT_EQ(number("SELECT count(*) AS v FROM ssh_keys"), 0);
}

TEST_F(KeyCommands, ListHasLiveKeysNewestFirst) {
  EXPECT_EQ(h.invoke("get_ssh_keys")->text, "[]");
  const std::string older = create("older", key_a)["id"];
  tick();
  const std::string newer = create("newer", key_a)["id"];
  const std::string gone = create("gone", key_a)["id"];
  ASSERT_EQ(h.call_ok("delete_ssh_key", {{"id", gone}}), nullptr);
  json list = h.call_ok("get_ssh_keys");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], newer);
  EXPECT_EQ(list[1]["id"], older);
}

TEST_F(KeyCommands, UpdateKeepsOrReplacesTheSecrets) {
  struct Case {
    json private_key;
    json passphrase;
    std::optional<std::string> key_after;
    std::optional<std::string> passphrase_after;
  };
  // An empty key text keeps the stored key, and then no passphrase keeps the stored one;
  // a new key text without a passphrase drops it.
  const Case cases[] = {
      {"", nullptr, key_a, "old pass"},    {"", "", key_a, "old pass"},
      {"", "new pass", key_a, "new pass"}, {key_b, nullptr, key_b, std::nullopt},
      {key_b, "", key_b, std::nullopt},    {key_b, "new pass", key_b, "new pass"},
  };
  for (const auto& c : cases) {
    const std::string id = create("k", key_a, "old pass")["id"];
    tick();
    EXPECT_EQ(h.call_ok("update_ssh_key",
                        {{"id", id}, {"data", key_input("renamed", c.private_key, c.passphrase)}}),
              nullptr);
    EXPECT_EQ(key_text(id), c.key_after) << c.private_key << " " << c.passphrase;
    EXPECT_EQ(passphrase(id), c.passphrase_after) << c.private_key << " " << c.passphrase;
    auto row = *pool->fetch_one("SELECT * FROM ssh_keys WHERE id = ?", {id});
    EXPECT_EQ(*row.text("name"), "renamed");
    EXPECT_EQ(*row.optional_text("username"), std::nullopt);
    EXPECT_GT(*row.text("updated_at"), *row.text("created_at"));
  }
}

TEST_F(KeyCommands, UpdateOfAnUnknownIdWritesOnlyTheSecrets) {
  EXPECT_EQ(h.call_ok("update_ssh_key", {{"id", "ghost"}, {"data", key_input("n", key_a, "P")}}),
            nullptr);
  EXPECT_EQ(key_text("ghost"), key_a);
  EXPECT_EQ(passphrase("ghost"), "P");
  EXPECT_EQ(number("SELECT count(*) AS v FROM ssh_keys"), 0);

  // A refused key text stops the command before anything else is written.
  const std::string id = create("k", key_a, "old")["id"];
  store.refused_service = "tarvix_keys";
  auto r = h.invoke("update_ssh_key", {{"id", id}, {"data", key_input("n", key_b, nullptr)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Platform secure storage failure: refused");
  EXPECT_EQ(passphrase(id), "old");
  EXPECT_EQ(text("SELECT name AS v FROM ssh_keys WHERE id = ?", {id}), "k");
}

TEST_F(KeyCommands, DeleteUnlinksHostsForgetsTheSecretsAndKeepsTheRow) {
  const std::string id = create("k", key_a, "pass")["id"];
  const std::string g = group("G");
  std::vector<std::string> users;
  for (const char* name : {"one", "two"}) {
    json data = host_input(g, name, "key");
    data["key_id"] = id;
    users.push_back(h.call_ok("create_host", {{"data", data}})["id"]);
  }
  sql("UPDATE hosts SET deleted_at = 'x', updated_at = 'old' WHERE id = ?", {db::param(users[1])});
  EXPECT_EQ(h.call_ok("delete_ssh_key", {{"id", id}}), nullptr);

  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE key_id IS NOT NULL"), 0);
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE auth_type = 'key'"), 2);
  EXPECT_NE(text("SELECT updated_at AS v FROM hosts WHERE id = ?", {users[1]}), "old");
  EXPECT_EQ(key_text(id), std::nullopt);
  EXPECT_EQ(passphrase(id), std::nullopt);
  EXPECT_EQ(h.call_ok("get_ssh_keys"), json::array());
  auto row = *pool->fetch_one("SELECT * FROM ssh_keys WHERE id = ?", {id});
  EXPECT_EQ(*row.optional_text("deleted_at"), *row.text("updated_at"));

  // Deleting again, or an id without a row, is no error.
  EXPECT_EQ(h.call_ok("delete_ssh_key", {{"id", id}}), nullptr);
  EXPECT_EQ(h.call_ok("delete_ssh_key", {{"id", "ghost"}}), nullptr);
}

// Nothing checks a key text: whatever is given is stored byte for byte, with the passphrase
// given, and the session finds out at connection time.
TEST_F(KeyCommands, KeyTextsAreStoredAsGiven) {
  auto crlf = [](std::string t) {
    for (auto at = t.find('\n'); at != std::string::npos; at = t.find('\n', at + 2)) {
      t.insert(at, "\r");
    }
    return t;
  };
  const std::string locked = made.make("ecdsa", "the passphrase").private_text;
  std::string flat = key_a;
  std::erase(flat, '\n');
  struct Case {
    std::string text;
    json passphrase;
  };
  const Case cases[] = {
      {key_a.substr(0, key_a.size() - 1), nullptr},
      {crlf(key_a), nullptr},
      {"\n \n" + key_a + "\n\n", nullptr},
      {flat, nullptr},
      {"", nullptr},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nbm90IGEga2V5\n-----END OPENSSH PRIVATE KEY-----\n",
       nullptr},
      {locked, nullptr},
      {locked, "not the passphrase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string id =
        h.call_ok("create_ssh_key", {{"data", key_input("k", c.text, c.passphrase)}})["id"];
    EXPECT_EQ(key_text(id), c.text);
    EXPECT_EQ(passphrase(id), c.passphrase.is_null()
                                  ? std::nullopt
                                  : std::optional(c.passphrase.get<std::string>()));
    if (c.text.empty()) continue;  // an empty text on an edit keeps the stored one
    const std::string kept = create("kept", key_b)["id"];
    EXPECT_EQ(
        h.call_ok("update_ssh_key", {{"id", kept}, {"data", key_input("k", c.text, nullptr)}}),
        nullptr);
    EXPECT_EQ(key_text(kept), c.text);
  }
  // A new passphrase for the stored key is stored whether or not it opens it.
  const std::string kept = create("kept", locked, "the passphrase")["id"];
  EXPECT_EQ(h.call_ok("update_ssh_key", {{"id", kept}, {"data", key_input("k", "", "wrong")}}),
            nullptr);
  EXPECT_EQ(key_text(kept), locked);
  EXPECT_EQ(passphrase(kept), "wrong");
}

TEST(KeyCommandsWithoutDatabase, AnswerBeforeTouchingTheStore) {
  testing::BackendHarness h;
  const json data = {{"name", "n"}, {"private_key", "KEY"}, {"passphrase", "P"}};
  const std::pair<const char*, json> calls[] = {
      {"get_ssh_keys", json::object()},
      {"create_ssh_key", {{"data", data}}},
      {"update_ssh_key", {{"id", "x"}, {"data", data}}},
      {"delete_ssh_key", {{"id", "x"}}},
  };
  for (const auto& [command, args] : calls) {
    auto r = h.invoke(command, args);
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), "Database not initialized. Please log in.");
  }
  EXPECT_EQ(h.memory_secrets().size(), 0u);
}

}  // namespace
}  // namespace tarvix
