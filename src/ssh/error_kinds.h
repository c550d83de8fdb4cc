// The kinds of the error texts that the session engine takes from outside: libssh's own
// and the system's. This is the one place that reads a kind from words; every error the
// engine makes itself gets its kind where it arises.
#pragma once

#include <libssh/libssh.h>

#include <string>
#include <string_view>

#include "runtime/result.h"

namespace tarvix::ssh {

// The cause that a libssh or system error text names, by the phrases of causes that a retry
// cannot cure (in any case, anywhere in the text); Other when it holds none. What libssh
// quotes of the peer (a disconnect's reason, a refused channel's description, the peer's
// banner or method lists) is not read: a server's words never choose a kind.
ErrorKind outside_text_kind(std::string_view text);

// `text`, from libssh or the system, after `prefix`, of the kind its own words name.
Error outside_error(std::string_view prefix, std::string text);

// The session's last libssh error after `prefix`, as above.
Error libssh_error(ssh_session session, std::string_view prefix = {});

}  // namespace tarvix::ssh
