// The hosts of the library. Each function runs its statements on the pool it is given,
// so a caller's transaction holds them all.
#pragma once

#include <cstdint>
#include <string>

#include "db/pool.h"
#include "records/host.h"
#include "records/host_input.h"

namespace tarvix::library {

// A new live host with a fresh id, placed after the live hosts of its group.
// "Invalid auth_type: {}" unless the input names one of the three methods.
Result<records::Host> insert_host(db::Pool& pool, const records::HostInput& data);

// Replaces the host's fields from `data`, all but its group (changed only by a move);
// the same check of the auth type as insert_host.
Status update_host(db::Pool& pool, const std::string& id, const records::HostInput& data);

// Marks the host deleted; its row stays for sync.
Status soft_delete_host(db::Pool& pool, const std::string& id);

// Puts the host into `new_group_id` at `new_index` among its live hosts and numbers that
// list from 0.
Status move_host(db::Pool& pool, const std::string& id, const std::string& new_group_id,
                 std::int32_t new_index);

// The stored host of that id, soft-deleted or not.
Result<records::Host> find_host(db::Pool& pool, const std::string& id);

}  // namespace tarvix::library
