/*
 * Takes a publishable key apart: the prefix tells a development key from a live one, and the rest
 * is base64 for the frontend host followed by a dollar sign. The checks stop at the first failure,
 * so a result is returned only when all have passed.
 */
#include "auth_plugin/publishable_key.h"

#include <algorithm>
#include <vector>

#include "runtime/base64.h"

namespace tarvix::auth {

namespace {

constexpr std::string_view kLivePrefix = "pk_live_";
constexpr std::string_view kTestPrefix = "pk_test_";

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == ':';
}

}  // namespace

Result<PublishableKey> decode_publishable_key(std::string_view key) {
  PublishableKey out;
  if (key.starts_with(kTestPrefix)) {
    out.development = true;
  } else if (!key.starts_with(kLivePrefix)) {
    return fail("Publishable key not valid.");
  }
  // Both prefixes are eight characters long, so one length serves for either.
  std::string_view payload = key.substr(kLivePrefix.size());
  if (payload.empty()) return fail("Publishable key not valid.");

  const bool url_safe = payload.find_first_of("-_") != std::string_view::npos;
  // Padding is optional: strip it and decode the unpadded form.
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  auto bytes =
      base64_decode_as(payload, url_safe ? Base64Form::UrlSafeUnpadded : Base64Form::Unpadded);
  if (!bytes) return fail("Failed to decode frontend API");
  std::string decoded(bytes->begin(), bytes->end());
  // At least one character must precede the closing mark: "a$" gives "a", while "$" alone fails.
  if (decoded.size() < 2 || decoded.back() != '$') return fail("Failed to decode frontend API");
  decoded.pop_back();
  // Slashes, "@" and spaces are refused, so the result cannot carry a path or user part.
  if (!std::all_of(decoded.begin(), decoded.end(), is_host_char)) {
    return fail("Failed to decode frontend API");
  }
  out.frontend_api = std::move(decoded);
  return out;
}

}  // namespace tarvix::auth
