// The SSH key records of the library (their secrets live in the credential store) and the
// hosts' links to them. Each function runs its statements on the pool it is given, so a
// caller's transaction holds them all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/pool.h"
#include "records/cloud_ssh_key_payload.h"
#include "records/ssh_key.h"

namespace tarvix::library {

// The live keys, newest first.
Result<std::vector<records::SshKey>> live_keys(db::Pool& pool);

// A new live key record under the given id.
Result<records::SshKey> insert_key(db::Pool& pool, const std::string& id, const std::string& name,
                                   const std::optional<std::string>& username);

// Replaces the key's name and user name.
Status update_key(db::Pool& pool, const std::string& id, const std::string& name,
                  const std::optional<std::string>& username);

// Clears the key from every host that uses it, as an edit of those hosts: their
// `updated_at` moves on, so the change travels through sync.
Status unlink_key_from_hosts(db::Pool& pool, const std::string& id);

// Marks the key deleted; its row stays, so hosts' links stay valid and sync carries it.
Status soft_delete_key(db::Pool& pool, const std::string& id);

// The stored key of that id, soft-deleted or not.
Result<records::SshKey> find_key(db::Pool& pool, const std::string& id);

// Clears a key that another device deleted from every host that uses it. The hosts'
// `updated_at` stays: the change came from the other device, not from an edit here.
Status unlink_synced_key_from_hosts(db::Pool& pool, const std::string& id);

// Stores a synced key's record as given, deleted or live; an existing row keeps its
// `created_at`.
Status upsert_key_tombstone(db::Pool& pool, const records::CloudSshKeyPayload& key);
Status upsert_live_key(db::Pool& pool, const records::CloudSshKeyPayload& key);

}  // namespace tarvix::library
