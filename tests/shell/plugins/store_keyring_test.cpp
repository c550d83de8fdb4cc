// The store's sealing key in a real Secret Service.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/secret_service_store.h"
#include "support/backend_harness.h"
#include "support/fake_frontend_api.h"
#include "support/secret_service_fixture.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;

TEST(StoreKeyring, TheHeaderIsSealedWithAKeyInTheSecretServiceAndNeverKeptInTheClear) {
  testing::SecretServiceFixture keyring;
  auto started = keyring.start();
  ASSERT_TRUE(started) << started.error();
  auto secrets = platform::make_secret_service_store();
  testing::FakeFrontendApi api;
  testing::TempDir dir;
  testing::HarnessOptions o;
  o.secrets = secrets.get();
  o.data_dir = dir.path();
  o.auth.proxy_url = api.url();
  {
    testing::BackendHarness h(o);
    h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer keyring"}});
    std::this_thread::sleep_for(250ms);
  }
  auto key =
      keyring.run({"secret-tool", "lookup", "service", "tarvix", "account", "store-sealing-key"});
  ASSERT_TRUE(key) << key.error();
  EXPECT_FALSE(key->empty());
  {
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

}  // namespace
}  // namespace tarvix
