#include "records/group_tree_node.h"

#include "records/json_text.h"

namespace tarvix::records {

void write_json(json::Writer& w, const GroupTreeNode& node) {
  w.begin_object();
  write_member(w, "group", node.group);
  write_member(w, "children", node.children);
  write_member(w, "hosts", node.hosts);
  w.end_object();
}

void write_group_tree_json(const std::vector<GroupTreeNode>& nodes, std::string& out) {
  json::Writer w(out);
  write_json(w, nodes);
}

}  // namespace tarvix::records
