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

// Builds the nodes below `parent` without recursion. Each list is taken out of the maps
// as it is used, so no list is used twice and the walk ends whatever the parent links are
// (a group whose id is "" gets no subgroups: the top-level list is already taken).
std::vector<GroupTreeNode> nodes_under(const std::string& parent, TreeParts& parts) {
  auto take_children = [&](const std::string& id) {
    std::vector<std::size_t> children;
    if (auto found = parts.children_by_parent.find(id); found != parts.children_by_parent.end()) {
      children = std::move(found->second);
      parts.children_by_parent.erase(found);
    }
    return children;
  };
  // Every reached group, each after its parent, with the positions of its subgroups.
  const std::vector<std::size_t> top = take_children(parent);
  std::vector<std::size_t> reached = top;
  std::vector<std::vector<std::size_t>> children_of(parts.groups.size());
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const std::size_t index = reached[i];
    children_of[index] = take_children(parts.groups[index].id);
    reached.insert(reached.end(), children_of[index].begin(), children_of[index].end());
  }
  // Built from the deepest groups up, so each node's subgroups are ready when it is made.
  std::vector<GroupTreeNode> built(parts.groups.size());
  for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
    GroupTreeNode& node = built[*it];
    node.children.reserve(children_of[*it].size());
    for (std::size_t child : children_of[*it]) node.children.push_back(std::move(built[child]));
    Group& group = parts.groups[*it];
    if (auto h = parts.hosts_by_group.find(group.id); h != parts.hosts_by_group.end()) {
      node.hosts.reserve(h->second.size());
      for (std::size_t host : h->second) node.hosts.push_back(std::move(parts.hosts[host]));
      parts.hosts_by_group.erase(h);
    }
    node.group = std::move(group);
  }
  std::vector<GroupTreeNode> nodes;
  nodes.reserve(top.size());
  for (std::size_t index : top) nodes.push_back(std::move(built[index]));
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
