// The store's sealing key in a real Secret Service.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/secret_service_store.h"
#include "shell/plugins/store_sealing.h"
#include "support/backend_harness.h"
#include "support/fake_frontend_api.h"
#include "support/secret_service_fixture.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;

// These tests drive value sealing against a running Secret Service, first through the whole
// backend and then through ValueSealer alone. In the backend test a header goes in by a plugin
// command, and a second backend on the same folder must read it back, which needs both the store
// file and the key in the keyring. Locking the keyring then shows what happens when no key can be
// had. The other test seeds the keyring's two services, seals once, compares both entries and
// opens the value with a second sealer.
TEST(StoreKeyring, TheHeaderIsSealedWithAKeyInTheSecretServiceAndNeverKeptInTheClear) {
  testing::SecretServiceFixture keyring;
  auto started = keyring.start();
  ASSERT_TRUE(started) << started.error();
  auto secrets = platform::make_secret_service_store();
  testing::FakeFrontendApi api;
  testing::TempDir dir;
  testing::HarnessOptions o;
  // The options take a plain pointer, so the credential store is declared outside the blocks and
  // outlives each backend that uses it.
  o.secrets = secrets.get();
  o.data_dir = dir.path();
  o.auth.proxy_url = api.url();
  {
    testing::BackendHarness h(o);
    h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer keyring"}});
    // The wait sits inside the block, so the backend is still running while a delayed save comes
    // due.
    std::this_thread::sleep_for(250ms);
  }
  auto key = keyring.run(
      {"secret-tool", "lookup", "service", "tarvix_store", "account", "store-sealing-key"});
  ASSERT_TRUE(key) << key.error();
  EXPECT_FALSE(key->empty());
  {
    // This backend shares nothing in memory with the first, so the header has to come from the
    // file and be opened with the key in the keyring.
    testing::BackendHarness h(o);
    EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer keyring");
  }

  // A locked keyring: the new header is kept in memory only, never written in the clear.
  ASSERT_TRUE(keyring.lock_default_collection());
  {
    testing::BackendHarness h(o);
    h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer while-locked"}});
    EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer while-locked");
    std::this_thread::sleep_for(250ms);
  }
  std::ifstream in(dir.path() / "clerk-store");
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.find("while-locked"), std::string::npos) << file;
  EXPECT_EQ(file.find("Bearer keyring"), std::string::npos) << file;
}

// Older builds kept the key under the host-password service, where a host-credential
// command could delete it; it moves to a service of its own once, still opening every value.
TEST(StoreKeyring, TheSealingKeyMovesOnceFromTheHostPasswordService) {
  testing::SecretServiceFixture keyring;
  auto started = keyring.start();
  ASSERT_TRUE(started) << started.error();
  auto secrets = platform::make_secret_service_store();
  const std::string old_key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  const std::string other_key = "Hx4dHBsaGRgXFhUUExIREA8ODQwLCgkIBwYFBAMCAQA=";
  // Gives the secret or else the error text, so a missing entry can be compared with kNoEntry in
  // the same column as a key.
  auto entry = [&](const char* service) {
    auto text = secrets->get_secret(service, "store-sealing-key");
    return text ? *text : text.error();
  };

  struct Case {
    const char* name;
    std::optional<std::string> old_entry, new_entry;
    std::string new_after, old_after;  // the keyring's entries after the first seal
  };
  const Case cases[] = {
      {"old entry only: moved", old_key, std::nullopt, old_key, platform::kNoEntry},
      {"both: the new one holds, the old is left", old_key, other_key, other_key, old_key},
      {"old entry damaged: no key is made over it", "short", std::nullopt, platform::kNoEntry,
       "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one keyring, so both entries are cleared before each. On the first pass
    // there is nothing to delete, and that must count as success too.
    for (const char* service : {"tarvix", "tarvix_store"}) {
      ASSERT_TRUE(secrets->delete_secret(service, "store-sealing-key"));
    }
    if (c.old_entry) {
      ASSERT_TRUE(secrets->set_secret("tarvix", "store-sealing-key", *c.old_entry));
    }
    if (c.new_entry) {
      ASSERT_TRUE(secrets->set_secret("tarvix_store", "store-sealing-key", *c.new_entry));
    }
    // The entries are read after the seal because sealing is what looks for the key and moves it.
    shell::ValueSealer first(*secrets);
    auto sealed = first.seal("Bearer moved");
    EXPECT_EQ(entry("tarvix_store"), c.new_after);
    EXPECT_EQ(entry("tarvix"), c.old_after);
    // With a damaged old entry the seal must fail, so there is no sealed value to open and the
    // case ends here.
    if (c.new_after == platform::kNoEntry) {
      EXPECT_FALSE(sealed);
      continue;
    }
    ASSERT_TRUE(sealed) << sealed.error();
    // A host-credential deletion of the same account no longer reaches the key.
    ASSERT_TRUE(secrets->delete_secret("tarvix", "store-sealing-key"));
    // A new sealer has not used the key yet, so it must find it under the new service, the old
    // entry being deleted by now.
    shell::ValueSealer later(*secrets);
    auto opened = later.open(*sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, "Bearer moved");
  }
}

}  // namespace
}  // namespace tarvix
