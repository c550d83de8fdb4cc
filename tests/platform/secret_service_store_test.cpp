// The credential store on a real Secret Service (gnome-keyring on a private bus).
#include "platform/secret_service_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/credential_entries.h"
#include "support/secret_service_fixture.h"

namespace tarvix {
namespace {

using platform::kNoEntry;
using platform::kStoreUnreachable;

// Drives the credential store against a Secret Service that the fixture starts anew for each test,
// and looks at the same items from outside through secret-tool. The service must be running before
// the store is made, which SetUp ensures. Later tests lock the collection or stop the service
// under a store already in use. The last one does without the fixture and points the session bus
// address at a path where nothing listens.
class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = secrets.start();
    // A failed ASSERT in SetUp keeps the test body from running, so no test uses a null `store`.
    ASSERT_TRUE(started) << started.error();
    store = platform::make_secret_service_store();
  }

  // Members are destroyed in reverse order, so the store goes while the service object still
  // exists.
  testing::SecretServiceFixture secrets;
  std::unique_ptr<platform::CredentialStore> store;
};

// Gives a fresh private key as unencrypted PEM, or an empty text when no key could be made, which
// the size check in the caller catches.
std::string rsa4096_pem() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(4096), EVP_PKEY_free);
  if (!key) return {};
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  // `data` points into the buffer of the BIO and has no closing NUL, so the text is copied by size
  // before the BIO is freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the start. Unreachable errors are
  // compared this way because more detail may follow the fixed text.
  return s.rfind(prefix, 0) == 0;
}

TEST_F(SecretServiceStoreTest, StoresReplacesAndDeletes) {
  EXPECT_EQ(store->get_secret("tarvix", "h1").error(), kNoEntry);
  ASSERT_TRUE(store->set_secret("tarvix", "h1", "first"));
  ASSERT_TRUE(store->set_secret("tarvix", "h1", "second"));
  EXPECT_EQ(*store->get_secret("tarvix", "h1"), "second");

  // Same account under another service is another entry.
  EXPECT_EQ(store->get_secret("tarvix_keys", "h1").error(), kNoEntry);
  ASSERT_TRUE(store->set_secret("tarvix_keys", "h1", "key"));
  EXPECT_EQ(*store->get_secret("tarvix", "h1"), "second");

  // The search lists all matching items, so a replacement that added a second item and left the
  // first would show here, though get_secret might hide it.
  auto items =
      secrets.run({"secret-tool", "search", "--all", "service", "tarvix", "account", "h1"});
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->find("secret = first"), std::string::npos) << "the old value stayed";

  EXPECT_TRUE(store->delete_secret("tarvix", "h1"));
  EXPECT_EQ(store->get_secret("tarvix", "h1").error(), kNoEntry);
  EXPECT_TRUE(store->delete_secret("tarvix", "h1")) << "a missing entry counts as deleted";
  EXPECT_EQ(*store->get_secret("tarvix_keys", "h1"), "key");
}

TEST_F(SecretServiceStoreTest, SecretsOfAnySizeAndContentReadBackIntact) {
  const std::string pem = rsa4096_pem();
  // Also stops the test when rsa4096_pem came back empty.
  ASSERT_GT(pem.size(), 3000u);
  // The NUL case gives its length, 8, or it would shrink to "with". The last value is 204800
  // bytes, far more than a password or a key needs.
  const std::string cases[] = {
      "",
      "plain password",
      "ünïcødé – 😀 outside the basic plane",
      std::string("with\0nul", 8),
      pem,
      std::string(200 * 1024, 'x'),
  };
  int n = 0;
  for (const auto& value : cases) {
    // An account for each value, so a write that did nothing cannot be hidden by the value before
    // it.
    const std::string account = "k" + std::to_string(n++);
    ASSERT_TRUE(store->set_secret("tarvix_keys", account, value)) << account;
    auto read = store->get_secret("tarvix_keys", account);
    ASSERT_TRUE(read) << account << ": " << read.error();
    EXPECT_EQ(*read, value) << account;
  }
}

// Fixes the attributes and the label other tools see. The attributes alone identify an item: the
// one stored from outside has the label x, and is still read and then replaced.
TEST_F(SecretServiceStoreTest, EntriesAreItemsFoundByServiceAndAccount) {
  const std::string host = "0b6f4a52-6d1e-4c36-9a57-3f1c2d9e8a01";
  ASSERT_TRUE(store->set_secret(platform::kHostService, host, "hunter2"));
  auto password = secrets.run({"secret-tool", "lookup", "service", "tarvix", "account", host});
  ASSERT_TRUE(password) << password.error();
  EXPECT_EQ(*password, "hunter2");

  auto listing = secrets.run({"secret-tool", "search", "service", "tarvix", "account", host});
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_NE(listing->find("label = tarvix: " + host), std::string::npos) << *listing;

  // An entry written by another tool under the same attributes is read too.
  auto stored = secrets.run({"sh", "-c",
                             "printf %s 'from outside' | secret-tool store --label=x service "
                             "tarvix_key_passphrases account " +
                                 host});
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*store->get_secret(platform::kKeyPassphraseService, host), "from outside");
  ASSERT_TRUE(store->set_secret(platform::kKeyPassphraseService, host, "replaced"));
  EXPECT_EQ(*store->get_secret(platform::kKeyPassphraseService, host), "replaced");
}

// The entry exists, so an answer of kNoEntry would be false: a caller must be able to tell a
// locked store from a missing secret. Deleting must fail too, although a missing entry counts as
// deleted.
TEST_F(SecretServiceStoreTest, LockedStoreCannotBeAccessed) {
  ASSERT_TRUE(store->set_secret("tarvix", "h", "kept"));
  auto locked = secrets.lock_default_collection();
  ASSERT_TRUE(locked) << locked.error();

  auto set = store->set_secret("tarvix", "h", "new");
  ASSERT_FALSE(set);
  EXPECT_TRUE(starts_with(set.error(), kStoreUnreachable)) << set.error();
  auto get = store->get_secret("tarvix", "h");
  ASSERT_FALSE(get);
  EXPECT_TRUE(starts_with(get.error(), kStoreUnreachable)) << get.error();
  auto del = store->delete_secret("tarvix", "h");
  ASSERT_FALSE(del);
  EXPECT_TRUE(starts_with(del.error(), kStoreUnreachable)) << del.error();
}

TEST_F(SecretServiceStoreTest, StoreThatGoesAwayAnswersErrorsAndTheProgramLivesOn) {
  // This write shows that the store works, so the errors below come from the service going away
  // and not from a bad start.
  auto first = store->set_secret("tarvix", "h", "v");
  ASSERT_TRUE(first) << first.error();
  secrets.stop();
  // The second round checks that a store which has already failed once still answers with an
  // error.
  for (int i = 0; i < 2; ++i) {
    auto get = store->get_secret("tarvix", "h");
    ASSERT_FALSE(get);
    EXPECT_TRUE(starts_with(get.error(), kStoreUnreachable)) << get.error();
    auto set = store->set_secret("tarvix", "h", "v2");
    ASSERT_FALSE(set);
    EXPECT_TRUE(starts_with(set.error(), kStoreUnreachable)) << set.error();
  }
}

TEST_F(SecretServiceStoreTest, ConcurrentCallsFromWorkerThreads) {
  std::vector<std::thread> threads;
  // One slot for each thread, sized before they start, so no two threads write the same element
  // and no lock is needed.
  std::vector<std::string> problems(8);
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the rest is
    // shared by reference and outlives them through the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string account = "t" + std::to_string(t) + "-" + std::to_string(i);
        auto set = store->set_secret("tarvix", account, account + "-secret");
        auto get = store->get_secret("tarvix", account);
        // Problems are noted here and checked after the join, on the main thread. A later failure
        // in the same thread overwrites the earlier one.
        if (!set || !get || *get != account + "-secret") problems[t] = account;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& p : problems) EXPECT_EQ(p, "");
}

TEST(SecretServiceStoreUnreachable, NoBusAnswersCouldNotAccessAndWritesNothing) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied at once, since the setenv below may invalidate the pointer from getenv.
  std::string saved_value = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvix-no-bus", 1);
  auto store = platform::make_secret_service_store();
  auto get = store->get_secret("tarvix", "h");
  auto set = store->set_secret("tarvix", "h", "v");
  auto del = store->delete_secret("tarvix", "h");
  // The address is put back before the first ASSERT, which would leave the test early and hand the
  // broken address to later ones.
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_value.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(get);
  EXPECT_TRUE(starts_with(get.error(), kStoreUnreachable)) << get.error();
  ASSERT_FALSE(set);
  EXPECT_TRUE(starts_with(set.error(), kStoreUnreachable)) << set.error();
  ASSERT_FALSE(del);
  EXPECT_TRUE(starts_with(del.error(), kStoreUnreachable)) << del.error();
}

}  // namespace
}  // namespace tarvix
