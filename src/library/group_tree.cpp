#include "library/group_tree.h"

#include <string>
#include <unordered_map>

#include "library/statements.h"

namespace tarvix::library {

namespace {

using records::Group;
using records::GroupTreeNode;
using records::Host;

// Groups stay in their loaded list and the children map holds their positions, so each
// group is moved once, into its node; each group's host list is moved into it whole.
struct TreeParts {
  std::vector<Group> groups;
  HostsByGroup hosts_by_group;
  std::unordered_map<std::string, std::vector<std::size_t>> children_by_parent;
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
      node.hosts = std::move(h->second);
      parts.hosts_by_group.erase(h);
    }
    node.group = std::move(group);
  }
  std::vector<GroupTreeNode> nodes;
  nodes.reserve(top.size());
  for (std::size_t index : top) nodes.push_back(std::move(built[index]));
  return nodes;
}

// A list for each group that holds live hosts, with room for exactly as many. The hosts
// arrive in the order of the whole library, every group's interleaved with the others',
// so lists grown as they arrive would each be reallocated several times and end with
// unused room, a footprint half as large again as the hosts. The counts are only room:
// a host written in between is still filed.
Result<HostsByGroup> empty_lists_sized_for_live_hosts(db::Pool& pool) {
  HostsByGroup lists;
  TRY_STATUS(pool.for_each_row(
      "SELECT group_id, COUNT(*) AS hosts FROM hosts WHERE deleted_at IS NULL GROUP BY group_id",
      {}, [&](db::Row row) -> Status {
        auto group_id = row.take_text("group_id");
        auto hosts = row.int64("hosts");
        // A group id that is no text fails when its hosts are decoded, with that row's text.
        if (group_id && hosts)
          lists[std::move(group_id).value()].reserve(static_cast<std::size_t>(*hosts));
        return {};
      }));
  return lists;
}

}  // namespace

std::vector<GroupTreeNode> build_group_tree(std::vector<Group> groups,
                                            HostsByGroup hosts_by_group) {
  TreeParts parts{std::move(groups), std::move(hosts_by_group), {}};
  for (std::size_t i = 0; i < parts.groups.size(); ++i)
    parts.children_by_parent[parts.groups[i].parent_id.value_or("")].push_back(i);
  return nodes_under("", parts);
}

Result<HostsByGroup> load_live_hosts_by_group(db::Pool& pool) {
  TRY_ASSIGN(HostsByGroup hosts_by_group, empty_lists_sized_for_live_hosts(pool));
  TRY_STATUS(pool.for_each_row("SELECT * FROM hosts WHERE deleted_at IS NULL ORDER BY sort_order",
                               {}, [&](db::Row row) -> Status {
                                 TRY_ASSIGN(Host host, records::decode_host_row(std::move(row)));
                                 auto& list = hosts_by_group[host.group_id];
                                 list.push_back(std::move(host));
                                 return {};
                               }));
  return hosts_by_group;
}

Result<std::vector<GroupTreeNode>> load_group_tree(db::Pool& pool) {
  TRY_ASSIGN(
      auto groups,
      db::fetch_all_as(pool, "SELECT * FROM groups WHERE deleted_at IS NULL ORDER BY sort_order",
                       &records::decode_group_row));
  // No list of all hosts is kept: each is filed under its group as it is read.
  TRY_ASSIGN(auto hosts_by_group, load_live_hosts_by_group(pool));
  return build_group_tree(std::move(groups), std::move(hosts_by_group));
}

}  // namespace tarvix::library
