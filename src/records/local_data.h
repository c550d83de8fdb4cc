// Every row of the three library tables, soft-deleted ones included: what sync exports.
#pragma once

#include <string>
#include <vector>

#include "records/group.h"
#include "records/host.h"
#include "records/ssh_key.h"

namespace tarvix::records {

struct LocalData {
  std::vector<Group> groups;
  std::vector<Host> hosts;
  std::vector<SshKey> ssh_keys;

  bool operator==(const LocalData&) const = default;
};

// Writes {"groups":[…],"hosts":[…],"ssh_keys":[…]}.
void write_json(json::Writer& w, const LocalData& data);
// The JSON text of the bundle.
std::string write_local_data_json(const LocalData& data);

}  // namespace tarvix::records
