// Private key texts as people paste them, read in the form the key library takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

// The key text with LF line ends, without the blank lines and spaces around it, ending in
// one line break: what a key file holds. A text of only blanks gives the empty text.
std::string normalized_key_text(std::string_view text);

// Why a key text could not be read.
enum class KeyTextFault {
  NotAKey,          // not a private key the key library can read
  NeedsPassphrase,  // a protected key, and no passphrase given
  WrongPassphrase,  // a protected key that the given passphrase does not open
};

// The key of the text (normalised first), opened with the passphrase when one is given
// (an empty passphrase counts as none), or why it could not be read.
std::variant<KeyPtr, KeyTextFault> read_private_key_text(
    std::string_view text, const std::optional<std::string>& passphrase);

}  // namespace tarvix::ssh
