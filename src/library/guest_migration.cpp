/*
 * Moves a guest's library into a user's database by reading the live rows of the guest file and
 * inserting them into the user's pool. All three tables are read before the first insert, so a
 * failed read leaves the user's data untouched. Groups go in parents first, then keys, then hosts.
 * The file is renamed only after the copy has succeeded, and that rename is what keeps the next
 * call from copying again.
 */
#include "library/guest_migration.h"

#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "db/schema.h"
#include "db/user_database.h"
#include "library/record_statements.h"
#include "records/group.h"
#include "records/host.h"
#include "records/ssh_key.h"

namespace tarvix::library {

namespace {

using db::ConnectOptions;
using db::fetch_all_as;
using db::open_pool;
using db::Pool;
using db::PoolOptions;
using db::user_connect_options;
using records::Group;
using records::Host;
using records::SshKey;

// The groups in an order where every group whose parent is among them comes after that
// parent; otherwise the order read is kept. Groups caught in a parent cycle come last.
std::vector<const Group*> parents_first(const std::vector<Group>& groups) {
  std::unordered_map<std::string, std::vector<const Group*>> children;
  std::unordered_set<std::string> ids;
  for (const auto& g : groups) ids.insert(g.id);
  std::vector<const Group*> order;
  order.reserve(groups.size());
  for (const auto& g : groups) {
    // A parent that is not in the list, such as a soft-deleted one that was not read, makes the
    // group a starting point. So does a group that names itself, which would otherwise wait for
    // its own placement.
    if (g.parent_id && ids.contains(*g.parent_id) && *g.parent_id != g.id) {
      children[*g.parent_id].push_back(&g);
    } else {
      order.push_back(&g);
    }
  }
  std::unordered_set<const Group*> placed(order.begin(), order.end());
  // `order` grows while it is read, so the loop goes by index up to the current size. Groups read
  // as C (under B), B (under A), A start as A alone and end as A, B, C.
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto it = children.find(order[i]->id);
    if (it == children.end()) continue;
    for (const Group* child : it->second) {
      if (placed.insert(child).second) order.push_back(child);
    }
    children.erase(it);
  }
  // What is still unplaced hangs on a parent cycle, for example X under Y and Y under X, where
  // neither could be a starting point. It is appended so that no group is lost.
  for (const auto& g : groups) {
    if (placed.insert(&g).second) order.push_back(&g);
  }
  return order;
}

// Hosts come last because they name a group and may name a key. The first failing insert ends the
// copy with its error.
Status insert_all(Pool& user, const std::vector<Group>& groups, const std::vector<SshKey>& keys,
                  const std::vector<Host>& hosts) {
  const auto& group = group_statements().copy_from_guest;
  for (const Group* g : parents_first(groups)) {
    TRY_STATUS(user.execute(group.sql, group.bound.params(*g)));
  }
  const auto& key = key_statements().copy_from_guest;
  for (const auto& k : keys) TRY_STATUS(user.execute(key.sql, key.bound.params(k)));
  const auto& host = host_statements().copy_from_guest;
  for (const auto& h : hosts) TRY_STATUS(user.execute(host.sql, host.bound.params(h)));
  return {};
}

// Steps 2 to 8 of the copy: the guest pool is closed on success and dropped on failure.
Status copy_guest_rows(const std::filesystem::path& guest_file, Pool& user) {
  ConnectOptions connect = user_connect_options(guest_file);
  // If the file vanishes after the caller's check, opening it fails instead of leaving a new,
  // empty guest database.
  connect.create_if_missing = false;
  PoolOptions options;
  options.max_connections = 1;
  TRY_ASSIGN(auto guest, open_pool(connect, options));
  TRY_STATUS(init_schema(*guest));
  TRY_ASSIGN(auto groups,
             fetch_all_as<Group>(*guest, "SELECT * FROM groups WHERE deleted_at IS NULL",
                                 records::decode_group_row));
  TRY_ASSIGN(auto keys,
             fetch_all_as<SshKey>(*guest, "SELECT * FROM ssh_keys WHERE deleted_at IS NULL",
                                  records::decode_ssh_key_row));
  TRY_ASSIGN(auto hosts, fetch_all_as<Host>(*guest, "SELECT * FROM hosts WHERE deleted_at IS NULL",
                                            records::decode_host_row));
  // An empty guest library also counts as success, so its file is renamed as well.
  if (!groups.empty() || !keys.empty() || !hosts.empty()) {
    std::cout << "Migrating guest local data into user DB: " << groups.size() << " groups, "
              << keys.size() << " ssh_keys, " << hosts.size() << " hosts" << std::endl;
    TRY_STATUS(insert_all(user, groups, keys, hosts));
  }
  // Closed before the caller renames the file, which an open handle can prevent on Windows.
  guest->close();
  return {};
}

}  // namespace

void migrate_guest_data(const std::filesystem::path& data_dir, db::Pool& user_pool) {
  const auto guest_file = data_dir / kGuestFileName;
  std::error_code ec;
  // A missing file is the normal case for a user with no guest data and gives no warning.
  if (!std::filesystem::exists(guest_file, ec) || ec) return;
  if (Status copied = copy_guest_rows(guest_file, user_pool); !copied) {
    std::cerr << "Warning: guest DB migration skipped/failed: " << copied.error() << std::endl;
    return;
  }
  const auto migrated = data_dir / kMigratedGuestFileName;
  // Clears the name of a file left by an earlier migration. The `error_code` forms report through
  // `ec` instead of throwing. A guest file that keeps its name is copied again on the next call,
  // where ids already stored are skipped.
  std::filesystem::remove(migrated, ec);
  std::filesystem::rename(guest_file, migrated, ec);
}

}  // namespace tarvix::library
