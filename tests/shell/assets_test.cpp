// The asset table: which asset a path gets, and the policy sent with HTML pages.
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/security.h"

namespace tarvix {
namespace {

// Checks asset lookup and response headers on a small table, then on the assets embedded in the
// program. The lookup turns a path into an asset, and response_headers turns that asset, with the
// hashes of the script files, into its headers. An HTML page's policy joins those shared hashes
// with the page's own inline ones.
const unsigned char kBytes[] = {0};
constexpr std::string_view kPageHashes[] = {"'sha256-PAGE='"};
// The tests below use positions in this table: 0 and 1 are pages, of which only 0 has an inline
// hash, and 3 and 4 are the script and the style sheet.
const shell::Asset kAssets[] = {
    {"/index.html", "text/html", kBytes, 1, kPageHashes},
    {"/about.html", "text/html", kBytes, 1},
    {"/docs/index.html", "text/html", kBytes, 1},
    {"/assets/index-AbC.js", "text/javascript", kBytes, 1},
    {"/assets/index-AbC.css", "text/css", kBytes, 1},
};

TEST(Assets, PathsResolveToTheirAssetElseThePageShell) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-AbC.js", "/assets/index-AbC.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/settings", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/oauth-callback", "/index.html"},
  };
  for (const auto& [path, expected] : cases) {
    const auto* a = shell::resolve_asset(kAssets, path);
    ASSERT_NE(a, nullptr) << path;
    EXPECT_EQ(a->path, expected) << path;
  }
}

TEST(Assets, HtmlPagesCarryThePolicyWithFileAndInlineHashes) {
  const std::string_view files[] = {"'sha256-FILE='"};
  // Gives an empty string when the header is absent, which is how the checks below recognise a
  // response without a policy.
  auto policy_of = [](const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string found;
    for (const auto& [name, value] : headers) {
      if (name == "Content-Security-Policy") found = value;
    }
    return found;
  };
  const auto page = config::response_headers(kAssets[0], files);
  const std::string policy = policy_of(page);
  ASSERT_FALSE(policy.empty());
  const auto script_src = policy.substr(policy.find("script-src"));
  const auto script_end = script_src.find(';');
  EXPECT_NE(script_src.find("'sha256-FILE='"), std::string::npos);
  // A hash that is missing gives npos, which is never below script_end, so this one check covers
  // both its presence and its place before the directive's closing semicolon.
  EXPECT_LT(script_src.find("'sha256-PAGE='"), script_end);

  const auto other_policy = policy_of(config::response_headers(kAssets[1], files));
  ASSERT_FALSE(other_policy.empty());
  EXPECT_EQ(other_policy.find("'sha256-PAGE='"), std::string::npos)
      << "an inline hash applies to its own page only";
  for (int i : {3, 4}) {
    EXPECT_TRUE(policy_of(config::response_headers(kAssets[i], files)).empty());
  }
}

TEST(Assets, EveryAssetMayBeLoadedInCorsModeByThePage) {
  // The page shell loads its module script and style sheet with the crossorigin attribute.
  for (const auto& asset : kAssets) {
    const auto headers = config::response_headers(asset, {});
    // Name and value are matched as a pair, so a wildcard origin would not pass.
    const std::pair<std::string, std::string> allow{"Access-Control-Allow-Origin",
                                                    "tarvix://localhost"};
    EXPECT_NE(std::find(headers.begin(), headers.end(), allow), headers.end()) << asset.path;
  }
}

TEST(Assets, EmbeddedPageShellHasItsInlineScriptHashed) {
  const auto* page = shell::resolve_asset(shell::embedded_assets(), "/index.html");
  ASSERT_NE(page, nullptr);
  std::string policy;
  for (const auto& [name, value] : config::response_headers(*page)) {
    if (name == "Content-Security-Policy") policy = value;
  }
  // A browser that enforces the policy refuses scripts it does not allow, so each script file's
  // hash has to appear in it.
  for (auto hash : shell::script_asset_hashes()) {
    EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  }
  const std::string_view html(reinterpret_cast<const char*>(page->data), page->size);
  // The count is checked only when the page has a bare script tag; a page without one needs no
  // inline hash.
  if (html.find("<script>") != std::string_view::npos) {
    EXPECT_EQ(page->inline_script_hashes.size(), 1u) << "the banner script";
  }
}

}  // namespace
}  // namespace tarvix
