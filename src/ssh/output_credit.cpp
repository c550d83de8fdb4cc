/*
 * Counts bytes sent but not yet released, in an account shared with the receipts.
 */
#include "ssh/output_credit.h"

namespace tarvix::ssh {

OutputCredit::OutputCredit(std::size_t limit, std::shared_ptr<Wakeup> wakeup)
    : account_(std::make_shared<Account>()) {
  account_->limit = limit;
  account_->wakeup = std::move(wakeup);
}

bool OutputCredit::available() const {
  return account_->out.load() < account_->limit;
}

Receipt OutputCredit::spend(std::size_t bytes) {
  account_->out += bytes;
  return make_receipt([account = account_, bytes] {
    const std::size_t before = account->out.fetch_sub(bytes);
    // Notifies only when crossing the limit: with limit 100, 120 to 90 does, 90 to 60 does not.
    if (before >= account->limit && before - bytes < account->limit) account->wakeup->notify();
  });
}

}  // namespace tarvix::ssh
