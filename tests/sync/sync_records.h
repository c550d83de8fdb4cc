// Records in their JSON form and an opened user database, for the sync tests.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

#include "db/pool.h"
#include "support/backend_harness.h"
#include "support/memory_credential_store.h"

namespace tarvix::testing {

// A sync key and its 32 bytes 0..31; another one.
inline const std::string kSyncKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
inline const std::string kOtherSyncKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";

inline nlohmann::json group_json(const std::string& id, const nlohmann::json& parent = nullptr,
                                 const std::string& updated = "2026-03-01T10:00:00.000Z") {
  return {{"id", id},
          {"name", "Group " + id},
          {"parent_id", parent},
          {"sort_order", 0},
          {"created_at", "2026-01-01T09:00:00.000Z"},
          {"updated_at", updated},
          {"deleted_at", nullptr}};
}

inline nlohmann::json host_json(const std::string& id, const std::string& group_id) {
  return {{"id", id},
          {"group_id", group_id},
          {"name", "Host " + id},
          {"hostname", id + ".example.net"},
          {"port", 2222},
          {"username", "admin-" + id},
          {"auth_type", "password"},
          {"key_path", nullptr},
          {"key_id", nullptr},
          {"require_biometrics", false},
          {"tunnel_type", "none"},
          {"sort_order", 1},
          {"created_at", "2026-01-01T09:00:00.000Z"},
          {"updated_at", "2026-03-01T10:00:00.000Z"},
          {"deleted_at", nullptr}};
}

inline constexpr const char* kLocked = "Platform secure storage failure: the collection is locked";

// A memory store whose reads of chosen entries, or whose writes, fail with a store error.
class FlakyStore : public platform::CredentialStore {
 public:
  Result<std::string> get_secret(const std::string& service, const std::string& account) override {
    if (unreadable.count({service, account})) return fail(kLocked);
    return inner.get_secret(service, account);
  }
  Status set_secret(const std::string& service, const std::string& account,
                    const std::string& value) override {
    if (writes_fail) return fail(kLocked);
    return inner.set_secret(service, account, value);
  }
  Status delete_secret(const std::string& service, const std::string& account) override {
    return inner.delete_secret(service, account);
  }

  MemoryCredentialStore inner;
  std::set<std::pair<std::string, std::string>> unreadable;
  bool writes_fail = false;
};

inline HarnessOptions with_store(platform::CredentialStore& store) {
  HarnessOptions options;
  options.secrets = &store;
  return options;
}

// A harness whose user database is open.
class OpenedBackend : public BackendHarness {
 public:
  explicit OpenedBackend(HarnessOptions options = {}) : BackendHarness(std::move(options)) {
    call_ok("initialize_user_session", {{"userId", "local"}});
  }
  // Runs SQL on the open database.
  void sql(const std::string& statement) {
    auto pool = get_db_pool(state());
    ASSERT_TRUE(pool);
    auto r = (*pool)->execute(statement);
    ASSERT_TRUE(r) << statement << ": " << r.error();
  }
  // The rows of `table` with `id`, as get_local_data answers them.
  nlohmann::json local_row(const std::string& table, const std::string& id) {
    const nlohmann::json local = call_ok("get_local_data");
    for (const auto& row : local[table]) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
};

}  // namespace tarvix::testing
