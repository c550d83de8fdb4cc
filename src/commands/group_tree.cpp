#include "commands/group_tree.h"

#include <string>
#include <unordered_map>

#include "commands/library_sql.h"

namespace tarvix::commands {

namespace {

using records::Group;
using records::GroupTreeNode;
using records::Host;

// Records stay in their loaded lists; the maps hold positions, so each record is moved
// once, into its node.
struct TreeParts {
  std::vector<Group> groups;
  std::vector<Host> hosts;
  std::unordered_map<std::string, std::vector<std::size_t>> children_by_parent;
  std::unordered_map<std::string, std::vector<std::size_t>> hosts_by_group;
};

// Takes each list out of the maps as it is used, so no list is used twice and the walk
// ends whatever the parent links are (a group whose id is "" gets no subgroups: the
// top-level list is already taken).
std::vector<GroupTreeNode> nodes_under(const std::string& parent, TreeParts& parts) {
  std::vector<GroupTreeNode> nodes;
  auto found = parts.children_by_parent.find(parent);
  if (found == parts.children_by_parent.end()) return nodes;
  std::vector<std::size_t> children = std::move(found->second);
  parts.children_by_parent.erase(found);
  nodes.reserve(children.size());
  for (std::size_t index : children) {
    Group& group = parts.groups[index];
    GroupTreeNode node;
    node.children = nodes_under(group.id, parts);
    if (auto h = parts.hosts_by_group.find(group.id); h != parts.hosts_by_group.end()) {
      node.hosts.reserve(h->second.size());
      for (std::size_t host : h->second) node.hosts.push_back(std::move(parts.hosts[host]));
      parts.hosts_by_group.erase(h);
    }
    node.group = std::move(group);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

std::vector<GroupTreeNode> build_group_tree(std::vector<Group> groups, std::vector<Host> hosts) {
  TreeParts parts{std::move(groups), std::move(hosts), {}, {}};
  for (std::size_t i = 0; i < parts.groups.size(); ++i)
    parts.children_by_parent[parts.groups[i].parent_id.value_or("")].push_back(i);
  for (std::size_t i = 0; i < parts.hosts.size(); ++i)
    parts.hosts_by_group[parts.hosts[i].group_id].push_back(i);
  return nodes_under("", parts);
}

Result<std::vector<GroupTreeNode>> load_group_tree(db::Pool& pool) {
  TRY_ASSIGN(
      auto groups,
      db::fetch_all_as(pool, "SELECT * FROM groups WHERE deleted_at IS NULL ORDER BY sort_order",
                       &records::decode_group_row));
  TRY_ASSIGN(
      auto hosts,
      db::fetch_all_as(pool, "SELECT * FROM hosts WHERE deleted_at IS NULL ORDER BY sort_order",
                       &records::decode_host_row));
  return build_group_tree(std::move(groups), std::move(hosts));
}

}  // namespace tarvix::commands
