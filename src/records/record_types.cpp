/*
 * Gathers the JSON form of the records exchanged with the page into one list. For most entries
 * record_type copies names and JSON types out of the field table that the record's own source file
 * supplies, so a field changed in such a table shows up here by itself. GroupTreeNode and
 * LocalData have no such table here: their members are spelled out by hand and must be kept in
 * step with the code that writes them.
 */
#include "records/record_types.h"

#include "records/cloud_ssh_key_payload.h"
#include "records/group.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/session_events.h"
#include "records/session_info.h"
#include "records/ssh_key.h"
#include "records/ssh_key_input.h"

namespace tarvix::records {

std::vector<RecordType> record_types() {
  return {
      record_type("Host", host_fields()),
      record_type("Group", group_fields()),
      record_type("SshKey", ssh_key_fields()),
      // The two bundles are written member by member (group_tree_node.cpp, local_data.cpp).
      {"GroupTreeNode", {{"group", "Group"}, {"children", "GroupTreeNode[]"}, {"hosts", "Host[]"}}},
      {"LocalData", {{"groups", "Group[]"}, {"hosts", "Host[]"}, {"ssh_keys", "SshKey[]"}}},
      record_type("HostInput", host_input_fields()),
      record_type("SshKeyInput", ssh_key_input_fields()),
      record_type("CloudSshKeyPayload", cloud_ssh_key_payload_fields()),
      record_type("SessionInfo", session_info_fields()),
      record_type("SessionStatusEvent", session_status_event_fields()),
      record_type("SessionOutputEvent", session_output_event_fields()),
      record_type("HostKeyVerifyEvent", host_key_verify_event_fields()),
      record_type("HostKeyWithdrawnEvent", host_key_withdrawn_event_fields()),
      record_type("SessionWaitingEvent", session_waiting_event_fields()),
  };
}

}  // namespace tarvix::records
