// The plugin "oauth_interceptor": turns the sign-in callback navigation into a
// navigation to the program's own page, keeping the callback's query and fragment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.h"

namespace tarvix::auth {

inline constexpr const char* kAppOrigin = "tarvix://localhost";

// The two callback patterns: the development server's and the given host's.
std::vector<std::string> callback_patterns(const std::string& callback_host);

// The page address a navigation to `url` is sent to instead, or none when `url` is no
// sign-in callback. Only the host and path are matched, and the application origin never.
std::optional<std::string> oauth_redirect_for(std::string_view url,
                                              const std::vector<std::string>& patterns);

// Allows every navigation except a sign-in callback, which it cancels after asking the
// main view to load the program's page with the callback's query and fragment.
bool intercept_oauth_navigation(shell::AppHandle& app, const std::string& url,
                                const std::vector<std::string>& patterns);

class OAuthInterceptorPlugin : public shell::Plugin {
 public:
  explicit OAuthInterceptorPlugin(const std::string& callback_host)
      : patterns_(callback_patterns(callback_host)) {}
  std::string name() const override { return "oauth_interceptor"; }
  bool allow_navigation(shell::AppHandle& app, const std::string& url) override {
    return intercept_oauth_navigation(app, url, patterns_);
  }

 private:
  std::vector<std::string> patterns_;
};

}  // namespace tarvix::auth
