// The live library as a forest of group nodes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "db/pool.h"
#include "records/group.h"
#include "records/group_tree_node.h"
#include "records/host.h"

namespace tarvix::library {

// Hosts by the id of their group, each list in the order the hosts were filed.
using HostsByGroup = std::unordered_map<std::string, std::vector<records::Host>>;

// Nests `groups` under their parents (top level: no parent or an empty one) and gives each
// group's node the hosts filed under its id, keeping the order of the groups. Only what
// hangs below a top-level group is listed. Ends whatever the parent links: a group whose
// id is empty is listed without subgroups, since its id names the top level.
std::vector<records::GroupTreeNode> build_group_tree(std::vector<records::Group> groups,
                                                     HostsByGroup hosts_by_group);

// The live hosts of the database in ascending `sort_order`, each filed under its group as
// it is read.
Result<HostsByGroup> load_live_hosts_by_group(db::Pool& pool);

// The live groups and hosts of the database, read in two statements, as a forest.
Result<std::vector<records::GroupTreeNode>> load_group_tree(db::Pool& pool);

}  // namespace tarvix::library
