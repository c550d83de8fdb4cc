#include "records/record_types.h"

#include "records/cloud_ssh_key_payload.h"
#include "records/group.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/ssh_key.h"
#include "records/ssh_key_input.h"

namespace tarvix::records {

namespace {

template <class R>
RecordType from_fields(std::string_view name, std::span<const FieldSpec<R>> fields) {
  RecordType type{name, {}};
  for (const auto& f : fields) type.fields.push_back({f.name, f.json_type});
  return type;
}

}  // namespace

std::vector<RecordType> record_types() {
  return {
      from_fields("Host", host_fields()),
      from_fields("Group", group_fields()),
      from_fields("SshKey", ssh_key_fields()),
      // The two bundles are written member by member (group_tree_node.cpp, local_data.cpp).
      {"GroupTreeNode", {{"group", "Group"}, {"children", "GroupTreeNode[]"}, {"hosts", "Host[]"}}},
      {"LocalData", {{"groups", "Group[]"}, {"hosts", "Host[]"}, {"ssh_keys", "SshKey[]"}}},
      from_fields("HostInput", host_input_fields()),
      from_fields("SshKeyInput", ssh_key_input_fields()),
      from_fields("CloudSshKeyPayload", cloud_ssh_key_payload_fields()),
  };
}

}  // namespace tarvix::records
