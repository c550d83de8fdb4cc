// An in-memory credential store for tests of everything above the real store.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.h"

namespace tarvix::testing {

// Keeps secrets in a map keyed by the service and account pair, with one mutex held for the whole
// of every call so that threads can share a store. An injected failure is checked before the map
// is touched: a failing set or delete changes nothing, and earlier entries can be read again once
// the failure is lifted.
class MemoryCredentialStore : public platform::CredentialStore {
 public:
  Result<std::string> get_secret(const std::string& service, const std::string& account) override {
    std::lock_guard lk(m_);
    if (failure_) return fail(*failure_);
    auto it = entries_.find({service, account});
    // A missing entry is an error of its own, so an empty stored secret still reads as a success.
    if (it == entries_.end()) return fail(platform::kNoEntry);
    return it->second;
  }
  Status set_secret(const std::string& service, const std::string& account,
                    const std::string& value) override {
    std::lock_guard lk(m_);
    if (failure_) return fail(*failure_);
    entries_[{service, account}] = value;
    return {};
  }
  Status delete_secret(const std::string& service, const std::string& account) override {
    std::lock_guard lk(m_);
    if (failure_) return fail(*failure_);
    // Erasing a pair that is not stored also succeeds.
    entries_.erase({service, account});
    return {};
  }

  // Every later call fails with `text` (nullopt: works again).
  void fail_with(std::optional<std::string> text) {
    std::lock_guard lk(m_);
    failure_ = std::move(text);
  }
  std::size_t size() const {
    std::lock_guard lk(m_);
    return entries_.size();
  }

 private:
  mutable std::mutex m_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<std::string> failure_;
};

}  // namespace tarvix::testing
