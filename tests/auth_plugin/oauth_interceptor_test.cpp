// The navigation filter that turns the sign-in callback into a load of the program's page.
#include "auth_plugin/oauth_interceptor.h"

#include <gtest/gtest.h>

#include "support/backend_harness.h"

namespace tarvix {
namespace {

TEST(OAuthInterceptor, Redirects) {
  const auto patterns = auth::callback_patterns("tarvix.io");
  struct Case {
    std::string url;
    std::optional<std::string> redirect;  // none: allowed unchanged
  };
  const Case cases[] = {
      {"https://tarvix.io/oauth-callback?code=abc&state=xyz#frag",
       "tarvix://localhost/?code=abc&state=xyz#frag"},
      {"http://localhost:1420/oauth-callback", "tarvix://localhost/"},
      {"https://tarvix.io/oauth-callback?", "tarvix://localhost/?"},
      {"https://tarvix.io/oauth-callback#", "tarvix://localhost/#"},
      {"https://TARVIX.IO/oauth-callback?a=1", "tarvix://localhost/?a=1"},
      {"https://tarvix.io/oauth-callback?a=%2F%20b", "tarvix://localhost/?a=%2F%20b"},
      {"https://tarvix.io/oauth-callback/next", "tarvix://localhost/"},
      {"https://tarvix.io/app/oauth-callback", std::nullopt},
      // Other hosts, other letter case in the path, other places: allowed.
      {"https://example.com/oauth-callback?x=1", std::nullopt},
      {"https://tarvix.io/OAuth-Callback", std::nullopt},
      {"http://localhost:1421/oauth-callback", std::nullopt},
      {"tarvix://localhost/", std::nullopt},
      {"tarvix://localhost/hosts?x=1", std::nullopt},
      {"https://clerk.tarvix.io/v1/client", std::nullopt},
      {"about:blank", std::nullopt},
      {"not a url", std::nullopt},
      // The pattern only in the query or fragment is no callback.
      {"https://example.com/?next=https://tarvix.io/oauth-callback", std::nullopt},
      {"https://example.com/#localhost:1420/oauth-callback", std::nullopt},
      // A redirect target whose query names the pattern is never caught again.
      {"tarvix://localhost/?r=tarvix.io/oauth-callback#localhost:1420/oauth-callback",
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auth::oauth_redirect_for(c.url, patterns), c.redirect) << c.url;
  }
}

TEST(OAuthInterceptor, CancelsTheCallbackAndLoadsThePageOnceWithoutLoggingItsValues) {
  testing::BackendHarness h;
  std::vector<std::string> navigations;
  h.app().on_navigate_main = [&](const std::string& url) {
    navigations.push_back(url);
    // The filter sees the navigation it asked for.
    EXPECT_TRUE(h.app().allow_navigation(url));
  };
  const std::string callback =
      "https://tarvix.io/oauth-callback?code=one-time-code&next=tarvix.io/oauth-callback#tok";
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(h.app().allow_navigation(callback));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(navigations,
            (std::vector<std::string>{
                "tarvix://localhost/?code=one-time-code&next=tarvix.io/oauth-callback#tok"}));
  EXPECT_EQ(out, "Clerk OAuth Intercepted! Redirecting to: tarvix://localhost/\n");

  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(h.app().allow_navigation("https://clerk.tarvix.io/v1/environment"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(navigations.size(), 1u);
}

}  // namespace
}  // namespace tarvix
