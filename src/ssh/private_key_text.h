// Private key texts as they are stored, read by the key library.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

// Why a key text could not be read.
enum class KeyTextFault {
  NotAKey,          // not a private key the key library can read
  NeedsPassphrase,  // a protected key, and no passphrase given
  WrongPassphrase,  // a protected key that the given passphrase does not open
};

// The key of the text, read as it is, opened with the passphrase when one is given (an empty
// passphrase counts as none), or why it could not be read.
std::variant<KeyPtr, KeyTextFault> read_private_key_text(
    const std::string& text, const std::optional<std::string>& passphrase);

}  // namespace tarvix::ssh
