// The groups of the library. Each function runs its statements on the pool it is given,
// so a caller's transaction holds them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/pool.h"
#include "records/group.h"

namespace tarvix::library {

// A new live group with a fresh id, placed after the live groups of its parent.
Result<records::Group> insert_group(db::Pool& pool, const std::string& name,
                                    const std::optional<std::string>& parent_id);

// Replaces the group's name; an unknown id changes nothing.
Status rename_group(db::Pool& pool, const std::string& id, const std::string& name);

// Soft-deletes the group, its live descendants and their live hosts: for each group, its
// hosts and then the group itself, the given group first, then level by level.
Status soft_delete_group(db::Pool& pool, const std::string& id);

// Puts the group under `new_parent_id` (none: the top level) at `new_index` among its live
// siblings and numbers that list from 0. Refuses a parent that is the group or lies below it.
Status move_group(db::Pool& pool, const std::string& id,
                  const std::optional<std::string>& new_parent_id, std::int32_t new_index);

}  // namespace tarvix::library
