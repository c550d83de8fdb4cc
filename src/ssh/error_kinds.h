// The kinds of the error texts that the session engine takes from outside: libssh's own,
// the system's and the host's settings. This is the one place that reads a kind from words;
// every error the engine makes itself of its own words alone gets its kind where it arises.
#pragma once

#include <libssh/libssh.h>

#include <string>
#include <string_view>

#include "runtime/result.h"

namespace tarvix::ssh {

// The cause that an error text names, by the first of the phrases of causes that a retry
// cannot cure that the whole text holds, in any case (after Unicode lower-casing), what it
// quotes of the server included; Other when it holds none.
ErrorKind text_kind(std::string_view text);

// `prefix` and `text` (from libssh, the system or a setting), of the kind that whole text
// names.
Error outside_error(std::string_view prefix, std::string text);

// The session's last libssh error after `prefix`, as above.
Error libssh_error(ssh_session session, std::string_view prefix = {});

}  // namespace tarvix::ssh
