// The server host keys the user trusts, one per "<host name>:<port>".
#pragma once

#include <optional>
#include <string>

#include "db/pool.h"

namespace tarvix::library {

// A trusted key as stored.
struct TrustedKey {
  std::string fingerprint;
  std::string public_key;
};

// The key trusted for `host_key_id`, or none when there is none yet.
Result<std::optional<TrustedKey>> find_trusted(db::Pool& pool, const std::string& host_key_id);

// Trusts the key for `host_key_id`, replacing the one trusted before.
Status trust(db::Pool& pool, const std::string& host_key_id, const std::string& algorithm,
             const std::string& fingerprint, const std::string& public_key);

}  // namespace tarvix::library
