#include "ssh/error_kinds.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

namespace {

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

// Where libssh's texts start to quote the peer, for instance
// "Received SSH_MSG_DISCONNECT: 2:<reason>", "Channel opening failure: channel 0 error (1)
// <description>", "Protocol mismatch: <banner>", "kex error : no match for method server
// host key algo: server [<list>], client [<list>]" and "Access denied for 'password'.
// Authentication that can continue: <list>".
constexpr std::string_view kPeerQuotes[] = {
    "Received SSH_MSG_DISCONNECT",
    "Channel opening failure: ",
    "Protocol mismatch: ",
    "(banner: ",
    ": server [",
    "Authentication that can continue: ",
};

// The part of `text` before the first quote of the peer.
std::string_view own_words(std::string_view text) {
  std::size_t end = text.size();
  for (std::string_view quote : kPeerQuotes) end = std::min(end, text.find(quote));
  return text.substr(0, end);
}

}  // namespace

ErrorKind outside_text_kind(std::string_view text) {
  std::string lower(own_words(text));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const Phrase& phrase : kPhrases) {
    if (lower.find(phrase.words) != std::string::npos) return phrase.kind;
  }
  return ErrorKind::Other;
}

Error outside_error(std::string_view prefix, std::string text) {
  const ErrorKind kind = outside_text_kind(text);
  return with_prefix(prefix, fail(kind, std::move(text)));
}

Error libssh_error(ssh_session session, std::string_view prefix) {
  return outside_error(prefix, error_text(session));
}

}  // namespace tarvix::ssh
