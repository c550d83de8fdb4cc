/*
 * Sorts error texts by their cause: the prefix and the outside text are joined, lower-cased and
 * searched for known phrases, and the result travels as the kind of the returned Error.
 */
#include "ssh/error_kinds.h"

#include <utility>

#include "runtime/utf8.h"
#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

namespace {

// The search compares against lower-cased text, so a phrase with a capital letter would never
// match.
struct Phrase {
  const char* words;  // lower-case
  ErrorKind kind;
};

// Tried in this order; the first that the text holds names its kind.
constexpr Phrase kPhrases[] = {
    {"authentication failed", ErrorKind::AuthenticationFailed},
    {"not yet supported", ErrorKind::NotSupported},
    {"invalid key", ErrorKind::UnusableKey},
    {"permission denied", ErrorKind::PermissionDenied},
    {"connection refused", ErrorKind::ConnectionRefused},
    {"no route to host", ErrorKind::NoRouteToHost},
    {"timeout", ErrorKind::TimedOut},
    {"unknown key", ErrorKind::UnusableKey},
    {"unknown server key", ErrorKind::HostKeyNotTrusted},
    {"host key", ErrorKind::HostKeyNotTrusted},
};

}  // namespace

ErrorKind text_kind(std::string_view text) {
  const std::string lower = unicode_lower_case(text);
  // Table order decides, not position in the text: "Permission denied: invalid key" gives
  // UnusableKey, because "invalid key" comes earlier in the table.
  for (const Phrase& phrase : kPhrases) {
    if (lower.find(phrase.words) != std::string::npos) return phrase.kind;
  }
  return ErrorKind::Other;
}

Error outside_error(std::string_view prefix, std::string text) {
  text.insert(0, prefix);
  // Read in a statement of its own, since function arguments have no fixed order and the text
  // might be moved away first.
  const ErrorKind kind = text_kind(text);
  return fail(kind, std::move(text));
}

Error libssh_error(ssh_session session, std::string_view prefix) {
  return outside_error(prefix, error_text(session));
}

}  // namespace tarvix::ssh
