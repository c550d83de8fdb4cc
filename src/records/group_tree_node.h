// A group with its sub-groups and hosts: the unit of the library tree.
#pragma once

#include <string>
#include <vector>

#include "records/group.h"
#include "records/host.h"

namespace tarvix::records {

struct GroupTreeNode {
  GroupTreeNode() = default;
  GroupTreeNode(Group group, std::vector<GroupTreeNode> children, std::vector<Host> hosts);
  GroupTreeNode(const GroupTreeNode&) = default;
  GroupTreeNode(GroupTreeNode&&) noexcept = default;
  GroupTreeNode& operator=(const GroupTreeNode&) = default;
  GroupTreeNode& operator=(GroupTreeNode&&) noexcept = default;
  // Frees the subtree without recursing once per level, so any depth of nesting is safe.
  ~GroupTreeNode();

  Group group;
  std::vector<GroupTreeNode> children;
  std::vector<Host> hosts;

  bool operator==(const GroupTreeNode&) const = default;
};

// Writes the node as {"group":…,"children":[…],"hosts":[…]}, its children nested inside.
// Neither writer recurses once per level.
void write_json(json::Writer& w, const GroupTreeNode& node);
void write_json(json::Writer& w, const std::vector<GroupTreeNode>& nodes);
// Appends the JSON array of the nodes to `out`.
void write_group_tree_json(const std::vector<GroupTreeNode>& nodes, std::string& out);

}  // namespace tarvix::records
