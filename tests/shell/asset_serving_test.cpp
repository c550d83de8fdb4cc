// The rule that picks the asset served for a request path.
#include <gtest/gtest.h>

#include "shell/assets.h"

namespace tarvix::shell {
namespace {

// Looks up request paths in a small fixed table and compares the path of the asset found: an exact
// name wins, a name without its .html or /index.html ending finds that page, and the rest get
// /index.html.
const unsigned char kBytes[] = {0};
const Asset kTable[] = {
    {"/index.html", "text/html", kBytes, 1},
    {"/assets/app.js", "text/javascript", kBytes, 1},
    {"/about.html", "text/html", kBytes, 1},
    {"/docs/index.html", "text/html", kBytes, 1},
};

TEST(AssetServing, PathsFallBackToThePageShell) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/settings", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& [path, expected] : cases) {
    const Asset* a = resolve_asset(kTable, path);
    ASSERT_NE(a, nullptr) << path;
    EXPECT_EQ(a->path, expected) << path;
  }
}

TEST(AssetServing, TheEmbeddedTableHasThePageShell) {
  // Unmatched paths end at /index.html, so the table built into the program must hold it as HTML.
  const Asset* a = resolve_asset(embedded_assets(), "/");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->path, "/index.html");
  EXPECT_EQ(a->mime, "text/html");
}

}  // namespace
}  // namespace tarvix::shell
