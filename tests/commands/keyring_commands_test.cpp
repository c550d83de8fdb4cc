// Per-host stored passwords, on the in-memory store and on a real Secret Service.
#include <gtest/gtest.h>

#include "platform/secret_service_store.h"
#include "support/backend_harness.h"
#include "support/secret_service_fixture.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::BackendHarness;
using testing::HarnessOptions;

// has, store, store again, has, delete, delete again, has: with or without a database.
void check_round_trip(BackendHarness& h, const std::string& host) {
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", host}}), false);
  EXPECT_EQ(h.call_ok("store_credential", {{"hostId", host}, {"credential", "first"}}), nullptr);
  EXPECT_EQ(h.call_ok("store_credential", {{"hostId", host}, {"credential", "second"}}), nullptr);
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", host}}), true);
  EXPECT_EQ(h.call_ok("delete_credential", {{"hostId", host}}), nullptr);
  EXPECT_EQ(h.call_ok("delete_credential", {{"hostId", host}}), nullptr);
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", host}}), false);
}

TEST(KeyringCommands, WorkWithoutADatabaseAndNeverAnswerTheSecret) {
  BackendHarness h;
  check_round_trip(h, "5d0c8a4e-2f7b-4e61-9c3a-0b8d7e6f5a41");
  EXPECT_EQ(h.call_ok("store_credential", {{"hostId", "h"}, {"credential", "pw"}}), nullptr);
  auto answer = h.invoke("has_credential", {{"hostId", "h"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "true");
  EXPECT_EQ(*h.memory_secrets().get_secret("tarvix", "h"), "pw");
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", "h_passphrase"}}), false);
}

TEST(KeyringCommands, StoreFailuresAreAnsweredAsTheyRead) {
  BackendHarness h;
  const std::string failure = "Couldn't access platform secure storage: locked";
  h.memory_secrets().fail_with(failure);
  auto stored = h.invoke("store_credential", {{"hostId", "h"}, {"credential", "pw"}});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), failure);
  auto deleted = h.invoke("delete_credential", {{"hostId", "h"}});
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), failure);
  EXPECT_EQ(h.call_ok("has_credential", {{"hostId", "h"}}), false);
}

class KeyringOnSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = secrets.start();
    ASSERT_TRUE(started) << started.error();
    store = platform::make_secret_service_store();
    HarnessOptions options;
    options.secrets = store.get();
    h.emplace(std::move(options));
  }
  void TearDown() override { h.reset(); }

  testing::SecretServiceFixture secrets;
  std::unique_ptr<platform::CredentialStore> store;
  std::optional<BackendHarness> h;
};

TEST_F(KeyringOnSecretService, PasswordIsAnItemThatSecretToolFinds) {
  const std::string host = "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
  check_round_trip(*h, host);
  ASSERT_EQ(h->call_ok("store_credential", {{"hostId", host}, {"credential", "s3cret"}}), nullptr);
  auto found = secrets.run({"secret-tool", "lookup", "service", "tarvix", "account", host});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "s3cret");
}

TEST_F(KeyringOnSecretService, LockedStoreIsReportedAndNothingIsKeptElsewhere) {
  ASSERT_TRUE(secrets.lock_default_collection());
  auto stored = h->invoke("store_credential", {{"hostId", "h"}, {"credential", "pw"}});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().rfind("Couldn't access platform secure storage: ", 0), 0u)
      << stored.error();
  EXPECT_EQ(h->call_ok("has_credential", {{"hostId", "h"}}), false);
  std::size_t files = 0;
  if (std::filesystem::exists(h->data_dir()))
    for ([[maybe_unused]] const auto& e :
         std::filesystem::recursive_directory_iterator(h->data_dir()))
      ++files;
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace tarvix
