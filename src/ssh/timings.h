// The time and re-key limits of the session engine. Tests shorten them; the defaults are
// the product's.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvix::ssh {

struct Timings {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds host_key_answer_timeout{120000};
  // How long each SFTP request waits for the server's reply.
  std::chrono::milliseconds sftp_reply_timeout{10000};
  std::chrono::milliseconds retry_delay{2000};
  int max_retries = 5;
  std::chrono::milliseconds tunnel_start_wait{2000};
  // How old a successful biometric check may be when a connect takes it.
  std::chrono::milliseconds biometric_max_age{30000};
  // A connection re-keys after this many bytes either way, or this long.
  std::uint64_t rekey_bytes = 1073741824;
  std::chrono::seconds rekey_after{3600};
};

}  // namespace tarvix::ssh
