#include "commands/group_tree.h"

#include <string>
#include <unordered_map>

#include "commands/library_sql.h"

namespace tarvix::commands {

namespace {

using records::Group;
using records::GroupTreeNode;
using records::Host;

struct TreeParts {
  std::unordered_map<std::string, std::vector<Group>> children_by_parent;
  std::unordered_map<std::string, std::vector<Host>> hosts_by_group;
};

// Takes each list out of the maps as it is used, so no list is used twice and the walk
// ends whatever the parent links are (a group whose id is "" gets no subgroups: the
// top-level list is already taken).
std::vector<GroupTreeNode> nodes_under(const std::string& parent, TreeParts& parts) {
  std::vector<GroupTreeNode> nodes;
  auto found = parts.children_by_parent.find(parent);
  if (found == parts.children_by_parent.end()) return nodes;
  std::vector<Group> groups = std::move(found->second);
  parts.children_by_parent.erase(found);
  nodes.reserve(groups.size());
  for (auto& group : groups) {
    GroupTreeNode node;
    node.children = nodes_under(group.id, parts);
    if (auto h = parts.hosts_by_group.find(group.id); h != parts.hosts_by_group.end()) {
      node.hosts = std::move(h->second);
      parts.hosts_by_group.erase(h);
    }
    node.group = std::move(group);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

std::vector<GroupTreeNode> build_group_tree(std::vector<Group> groups, std::vector<Host> hosts) {
  TreeParts parts;
  for (auto& group : groups) {
    std::string parent = group.parent_id.value_or("");
    parts.children_by_parent[std::move(parent)].push_back(std::move(group));
  }
  for (auto& host : hosts) parts.hosts_by_group[host.group_id].push_back(std::move(host));
  return nodes_under("", parts);
}

Result<std::vector<GroupTreeNode>> load_group_tree(db::Pool& pool) {
  TRY_ASSIGN(
      auto groups,
      fetch_records(pool, "SELECT * FROM groups WHERE deleted_at IS NULL ORDER BY sort_order",
                    &records::decode_group_row));
  TRY_ASSIGN(auto hosts,
             fetch_records(pool, "SELECT * FROM hosts WHERE deleted_at IS NULL ORDER BY sort_order",
                           &records::decode_host_row));
  return build_group_tree(std::move(groups), std::move(hosts));
}

}  // namespace tarvix::commands
