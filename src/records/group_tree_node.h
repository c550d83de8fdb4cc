// A group with its sub-groups and hosts: the unit of the library tree.
#pragma once

#include <string>
#include <vector>

#include "records/group.h"
#include "records/host.h"

namespace tarvix::records {

struct GroupTreeNode {
  Group group;
  std::vector<GroupTreeNode> children;
  std::vector<Host> hosts;

  bool operator==(const GroupTreeNode&) const = default;
};

// Writes the node as {"group":…,"children":[…],"hosts":[…]}, its children recursively.
void write_json(json::Writer& w, const GroupTreeNode& node);
// Appends the JSON array of the nodes to `out`.
void write_group_tree_json(const std::vector<GroupTreeNode>& nodes, std::string& out);

}  // namespace tarvix::records
