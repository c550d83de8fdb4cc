// The per-user sync key in the credential store, its legacy copy and its error texts.
#include "sync/sync_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/base64.h"
#include "support/backend_harness.h"
#include "support/memory_credential_store.h"
#include "sync/sync_records.h"

namespace tarvix::sync {
namespace {

using testing::BackendHarness;
using testing::FlakyStore;
using testing::HarnessOptions;
using testing::kLocked;
using testing::MemoryCredentialStore;
using testing::with_store;

const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";  // bytes 0..31
const std::string kOtherKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
constexpr const char* kLocalAccount = "global_sync_key:local";

std::optional<std::string> stored(platform::CredentialStore& store, const std::string& account) {
  auto r = store.get_secret("tarvix_sync", account);
  if (!r) return std::nullopt;
  return *r;
}

TEST(SyncKey, GenerateStoresANewKeyForTheCurrentUser) {
  BackendHarness h;
  const auto first = h.call_ok("generate_sync_key");
  const auto second = h.call_ok("generate_sync_key");
  for (const auto& k : {first, second}) {
    ASSERT_TRUE(k.is_string());
    const std::string text = k;
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_EQ(base64_decode(text)->size(), 32u);
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(h.call_ok("get_sync_key"), second);
  EXPECT_EQ(stored(h.memory_secrets(), kLocalAccount), second.get<std::string>());
}

TEST(SyncKey, SetStoresTheTrimmedText) {
  const std::string inputs[] = {"  " + kKey + "  ", kKey + "\n", "\t" + kKey + "\r\n",
                                "\xc2\xa0" + kKey + "\xe3\x80\x80", kKey};
  for (const auto& input : inputs) {
    BackendHarness h;
    EXPECT_EQ(h.call_ok("set_sync_key", {{"key", input}}), nullptr);
    EXPECT_EQ(h.call_ok("get_sync_key"), kKey) << input;
  }
}

TEST(SyncKey, SetRefusesWhatIsNotA32ByteKeyAndKeepsTheStoredOne) {
  const std::string bad_length = "Invalid sync key length: expected 32-byte base64 string";
  struct Case {
    std::string key;
    std::string error;
  };
  const Case cases[] = {
      {kKey.substr(0, 43), "Invalid base64 in sync key: Invalid padding"},
      {kKey.substr(0, 40) + "!!!=", "Invalid base64 in sync key: Invalid symbol 33, offset 40."},
      {kKey.substr(0, 20) + " " + kKey.substr(20),
       "Invalid base64 in sync key: Invalid symbol 32, offset 20."},
      {"AAECAwQFBgcICQoLDA0ODw==", bad_length},                      // 16 bytes
      {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", bad_length},  // 33 bytes
      {"", bad_length},
      {" \t\n ", bad_length},
  };
  for (const auto& c : cases) {
    BackendHarness h;
    h.call_ok("set_sync_key", {{"key", kOtherKey}});
    auto r = h.invoke("set_sync_key", {{"key", c.key}});
    ASSERT_FALSE(r) << c.key;
    EXPECT_EQ(r.error(), c.error) << c.key;
    EXPECT_EQ(h.call_ok("get_sync_key"), kOtherKey);
  }
}

TEST(SyncKey, GetAnswersNullWithoutAnyEntry) {
  BackendHarness h;
  EXPECT_EQ(h.call_ok("get_sync_key"), nullptr);
  EXPECT_EQ(h.memory_secrets().size(), 0u);
}

TEST(SyncKey, AccountFollowsTheCurrentUser) {
  BackendHarness h;
  h.call_ok("set_sync_key", {{"key", kKey}});
  *h.state().current_user_id.lock() = "user_2abc";
  EXPECT_EQ(h.call_ok("get_sync_key"), nullptr);
  h.call_ok("set_sync_key", {{"key", kOtherKey}});
  EXPECT_EQ(stored(h.memory_secrets(), "global_sync_key:user_2abc"), kOtherKey);
  EXPECT_EQ(stored(h.memory_secrets(), kLocalAccount), kKey);
  *h.state().current_user_id.lock() = "local";
  EXPECT_EQ(h.call_ok("get_sync_key"), kKey);
}

TEST(SyncKey, LegacyKeyIsCopiedToEachUserOnFirstRead) {
  BackendHarness h;
  ASSERT_TRUE(h.memory_secrets().set_secret("tarvix_sync", "global_sync_key", kKey));
  EXPECT_EQ(h.call_ok("get_sync_key"), kKey);
  EXPECT_EQ(stored(h.memory_secrets(), kLocalAccount), kKey);
  EXPECT_EQ(stored(h.memory_secrets(), "global_sync_key"), kKey);

  *h.state().current_user_id.lock() = "user_9";
  EXPECT_EQ(h.call_ok("get_sync_key"), kKey);
  EXPECT_EQ(stored(h.memory_secrets(), "global_sync_key:user_9"), kKey);
  EXPECT_EQ(stored(h.memory_secrets(), "global_sync_key"), kKey);

  // A user's own key wins over the legacy one.
  h.call_ok("set_sync_key", {{"key", kOtherKey}});
  EXPECT_EQ(h.call_ok("get_sync_key"), kOtherKey);
}

TEST(SyncKey, LegacyKeyIsAnsweredWhenTheCopyCannotBeWritten) {
  FlakyStore store;
  ASSERT_TRUE(store.inner.set_secret("tarvix_sync", "global_sync_key", kKey));
  store.writes_fail = true;
  BackendHarness h(with_store(store));
  EXPECT_EQ(h.call_ok("get_sync_key"), kKey);
  EXPECT_FALSE(stored(store.inner, kLocalAccount));
}

TEST(SyncKey, UnreadableStoreIsAnErrorAndNeverReplacesTheUsersKey) {
  struct Case {
    std::set<std::string> unreadable;
    bool own_entry;
  };
  const Case cases[] = {
      {{kLocalAccount}, true},       // the user's entry exists but cannot be read
      {{"global_sync_key"}, false},  // no entry of the user's, the legacy one cannot be read
  };
  for (const auto& c : cases) {
    FlakyStore store;
    if (c.own_entry) {
      ASSERT_TRUE(store.inner.set_secret("tarvix_sync", kLocalAccount, kOtherKey));
    }
    ASSERT_TRUE(store.inner.set_secret("tarvix_sync", "global_sync_key", kKey));
    for (const auto& account : c.unreadable) store.unreadable.insert({"tarvix_sync", account});
    BackendHarness h(with_store(store));

    auto r = h.invoke("get_sync_key");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kLocked);
    AppState& state = h.state();
    auto loaded = load_sync_key(state, store);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), kLocked);
    EXPECT_EQ(stored(store.inner, kLocalAccount),
              c.own_entry ? std::optional<std::string>(kOtherKey) : std::nullopt);
  }
}

TEST(SyncKey, WriteFailuresAnswerTheStoresText) {
  for (const char* command : {"generate_sync_key", "set_sync_key"}) {
    BackendHarness h;
    h.memory_secrets().fail_with(kLocked);
    auto r = h.invoke(command, {{"key", kKey}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kLocked) << command;
  }
}

// The two decoders of a stored text: the host commands' takes it as it stands, the key sync's
// trims it and names the length.
TEST(SyncKey, StoredTextIsDecodedByEachLoaderInItsOwnWords) {
  struct Case {
    std::optional<std::string> stored;
    const char* load_error;   // nullptr: loads
    const char* parse_error;  // nullptr: parses
  };
  const Case cases[] = {
      {kKey, nullptr, nullptr},
      {std::nullopt, "Sync key not configured", nullptr},
      {kKey + "\n", "Invalid sync key base64: Invalid symbol 10, offset 44.", nullptr},
      {" " + kKey, "Invalid sync key base64: Invalid symbol 32, offset 0.", nullptr},
      {"", "Invalid sync key length", "Invalid sync key length: expected 32 bytes, got 0"},
      {"AAECAwQFBgcICQoLDA0ODw==", "Invalid sync key length",
       "Invalid sync key length: expected 32 bytes, got 16"},
      {kKey.substr(0, 43), "Invalid sync key base64: Invalid padding",
       "Invalid base64 in sync key: Invalid padding"},
  };
  for (const auto& c : cases) {
    AppState state;
    MemoryCredentialStore store;
    if (c.stored) {
      ASSERT_TRUE(store.set_secret("tarvix_sync", kLocalAccount, *c.stored));
    }

    auto text = load_sync_key_text(state, store);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.stored);  // exactly as stored

    auto loaded = load_sync_key(state, store);
    if (c.load_error) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), c.load_error);
    } else {
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(base64_encode(loaded->bytes()), kKey);
    }
    if (!c.stored) continue;
    auto parsed = parse_sync_key(*c.stored);
    if (c.parse_error) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.parse_error);
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(base64_encode(parsed->bytes()), kKey);
    }
  }
}

TEST(SyncKey, GetAnswersADamagedValueAsStored) {
  BackendHarness h;
  for (const std::string& value : {kKey + "\n", std::string(), std::string("not a key")}) {
    ASSERT_TRUE(h.memory_secrets().set_secret("tarvix_sync", kLocalAccount, value));
    EXPECT_EQ(h.call_ok("get_sync_key"), value);
  }
}

}  // namespace
}  // namespace tarvix::sync
