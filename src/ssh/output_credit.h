// How much of a session's shell output may be on its way to the page at once. Output goes
// out with a receipt; what the page has not taken yet counts against the limit, and the
// session's wakeup fires when enough has been taken to send again.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "ipc/event_sink.h"
#include "runtime/wakeup.h"

namespace tarvix::ssh {

// Bytes of shell output a session keeps on their way to the page before it waits.
inline constexpr std::size_t kOutputInFlightLimit = 256u << 10;
// Bytes of shell output a session keeps read but not yet sent; past them it leaves new data
// in the SSH library, which then stops widening the channel's window.
inline constexpr std::size_t kShellQueueLimit = 256u << 10;

class OutputCredit {
 public:
  OutputCredit(std::size_t limit, std::shared_ptr<Wakeup> wakeup);

  // True while less than the limit is on its way.
  bool available() const;
  // Counts `bytes` as on their way until the last copy of the receipt is released.
  Receipt spend(std::size_t bytes);

 private:
  // Shared with the receipts, which may outlive the session run.
  struct Account {
    std::atomic<std::size_t> out{0};
    std::size_t limit;
    std::shared_ptr<Wakeup> wakeup;
  };
  std::shared_ptr<Account> account_;
};

}  // namespace tarvix::ssh
