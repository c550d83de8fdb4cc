// The live library as a forest of group nodes.
#pragma once

#include <vector>

#include "db/pool.h"
#include "records/group.h"
#include "records/group_tree_node.h"
#include "records/host.h"

namespace tarvix::commands {

// Nests `groups` under their parents (top level: no parent or an empty one) and puts each
// host into its group's node, keeping the order of both lists. Only what hangs below a
// top-level group is listed. Ends whatever the parent links: a group whose id is empty is
// listed without subgroups, since its id names the top level.
std::vector<records::GroupTreeNode> build_group_tree(std::vector<records::Group> groups,
                                                     std::vector<records::Host> hosts);

// The live groups and hosts of the database, read in two statements, as a forest.
Result<std::vector<records::GroupTreeNode>> load_group_tree(db::Pool& pool);

}  // namespace tarvix::commands
