// The authentication plugin's set-up: the publishable key and the store it opens.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "auth_plugin/build_settings.h"
#include "auth_plugin/clerk_app.h"
#include "auth_plugin/publishable_key.h"

namespace tarvix {
namespace {

using auth::ClerkPluginOptions;
using testing::ClerkApp;

// Checks how a publishable key is decoded and how the plugin's set-up lets start() succeed or
// fail. The set-up tests build a ClerkApp, call start() themselves and compare the error it
// returns, which for a bad key is the decoder's own text. The last two look at the store file on
// disk: an unreadable one stops the start, and with the shell store turned off none is written.
TEST(PublishableKey, Decoding) {
  struct Case {
    std::string key;
    // Holds the expected host if decoding succeeds and the expected error if it fails. The two
    // kinds of text never coincide, so a wrong outcome still fails the comparison.
    std::string frontend_or_error;
    bool development;
  };
  const Case cases[] = {
      {auth::shipped_publishable_key(), "clerk.tarvix.io", false},
      {"pk_live_Y2xlcmsudGFydml4LmlvJA==", "clerk.tarvix.io", false},  // padded
      {"pk_test_bG9jYWwtZGV2LmNsZXJrLmFjY291bnRzLmRldiQ", "local-dev.clerk.accounts.dev", true},
      {"sk_live_Y2xlcmsudGFydml4LmlvJA", "Publishable key not valid.", false},
      {"pk_live_", "Publishable key not valid.", false},
      {"", "Publishable key not valid.", false},
      {"pk_live_!!!!", "Failed to decode frontend API", false},
      {"pk_live_Y2xlcmsudGFydml4Lmlv", "Failed to decode frontend API", false},  // no "$"
      // "evil.example/path?$": not a host
      {"pk_live_ZXZpbC5leGFtcGxlL3BhdGg/JA", "Failed to decode frontend API", false},
  };
  for (const auto& c : cases) {
    auto decoded = auth::decode_publishable_key(c.key);
    if (decoded) {
      EXPECT_EQ(decoded->frontend_api, c.frontend_or_error) << c.key;
      EXPECT_EQ(decoded->development, c.development) << c.key;
    } else {
      EXPECT_EQ(decoded.error(), c.frontend_or_error) << c.key;
    }
  }
  EXPECT_EQ(auth::shipped_publishable_key().size(), 30u);
}

TEST(ClerkSetup, StartFailsWithTheReason) {
  struct Case {
    // No value means that the option was not set, which has its own message; a key that is set but
    // malformed gets the decoder's.
    std::optional<std::string> key;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, "Clerk: Missing publishable_key"},
      {"pk_nope_abc", "Publishable key not valid."},
      {"pk_live_Y2xlcmsudGFydml4Lmlv", "Failed to decode frontend API"},
  };
  for (const auto& c : cases) {
    ClerkPluginOptions options;
    options.publishable_key = c.key;
    ClerkApp app(std::move(options));
    auto started = app.app().start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
  }
}

TEST(ClerkSetup, AnUnreadableStoreFileStopsTheStartAndIsKept) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // start reads it.
  std::ofstream(dir.path() / "clerk-store") << "{broken";
  ClerkPluginOptions options;
  options.publishable_key = auth::shipped_publishable_key();
  ClerkApp app(std::move(options), dir.path());
  auto started = app.app().start();
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("clerk-store"), std::string::npos) << started.error();
  std::ifstream in(dir.path() / "clerk-store");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The failed start must not replace the file with an empty store, or the user's saved entries
  // would be lost.
  EXPECT_EQ(kept, "{broken");
}

TEST(ClerkSetup, WithoutAnyStoreNoFileIsMade) {
  ClerkPluginOptions options;
  options.publishable_key = auth::shipped_publishable_key();
  options.use_shell_store = false;
  ClerkApp app(std::move(options));
  ASSERT_TRUE(app.app().start());
  auth::read_clerk_state(app.app()).client->set_authorization_header("Bearer x");
  // Waits as long as the tests that expect a saved file, so its absence is not just a write still
  // to come.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "clerk-store"));
  // The header is still held in memory and works for this run.
  EXPECT_EQ(auth::read_clerk_state(app.app()).client->authorization_header(), "Bearer x");
}

}  // namespace
}  // namespace tarvix
