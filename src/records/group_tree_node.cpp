#include "records/group_tree_node.h"

#include "records/json_text.h"

namespace tarvix::records {

GroupTreeNode::GroupTreeNode(Group node_group, std::vector<GroupTreeNode> node_children,
                             std::vector<Host> node_hosts)
    : group(std::move(node_group)),
      children(std::move(node_children)),
      hosts(std::move(node_hosts)) {}

// Every node below is moved into one flat list before it is freed, so each node freed
// has no children left.
GroupTreeNode::~GroupTreeNode() {
  std::vector<GroupTreeNode> pending = std::move(children);
  while (!pending.empty()) {
    GroupTreeNode last = std::move(pending.back());
    pending.pop_back();
    for (auto& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

void write_json(json::Writer& w, const GroupTreeNode& node) {
  w.begin_object();
  write_member(w, "group", node.group);
  w.key("children");
  write_json(w, node.children);
  write_member(w, "hosts", node.hosts);
  w.end_object();
}

// A stack of the node lists being written, each with the position of its next node; a
// node's hosts follow once its list of children is finished.
void write_json(json::Writer& w, const std::vector<GroupTreeNode>& nodes) {
  struct Level {
    const std::vector<GroupTreeNode>* nodes;
    std::size_t next;
  };
  std::vector<Level> open{{&nodes, 0}};
  w.begin_array();
  while (!open.empty()) {
    Level& level = open.back();
    if (level.next == level.nodes->size()) {
      w.end_array();
      open.pop_back();
      if (open.empty()) break;
      const GroupTreeNode& parent = (*open.back().nodes)[open.back().next - 1];
      write_member(w, "hosts", parent.hosts);
      w.end_object();
      continue;
    }
    const GroupTreeNode& node = (*level.nodes)[level.next++];
    w.begin_object();
    write_member(w, "group", node.group);
    w.key("children");
    w.begin_array();
    open.push_back({&node.children, 0});
  }
}

namespace {

// The room the nodes' JSON text takes when none of its texts needs escaping.
std::size_t json_size_hint(const std::vector<GroupTreeNode>& nodes) {
  // {"group":…,"children":[…],"hosts":[…]} and the comma after it
  constexpr std::size_t kNodeFrame = 36;
  std::size_t size = 2;
  std::vector<const std::vector<GroupTreeNode>*> pending{&nodes};
  while (!pending.empty()) {
    const std::vector<GroupTreeNode>* list = pending.back();
    pending.pop_back();
    for (const GroupTreeNode& node : *list) {
      size += kNodeFrame + json_size_hint(node.group);
      for (const Host& host : node.hosts) size += json_size_hint(host) + 1;
      pending.push_back(&node.children);
    }
  }
  return size;
}

}  // namespace

void write_group_tree_json(const std::vector<GroupTreeNode>& nodes, std::string& out) {
  // One allocation for the whole answer, which for a large library is tens of megabytes.
  out.reserve(out.size() + json_size_hint(nodes));
  json::Writer w(out);
  write_json(w, nodes);
}

}  // namespace tarvix::records
