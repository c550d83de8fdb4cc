// The JSON form of every record that the backend exchanges with the page: its fields in
// declaration order, each with its JSON type as the page's types spell it. The page's
// contract check compares them with the page's own record types.
#pragma once

#include <string_view>
#include <vector>

namespace tarvix::records {

struct JsonField {
  std::string_view name;
  // "string", "string | null", "number", "boolean", a record's name or a list of one
  // ("Host[]").
  std::string_view type;
};

struct RecordType {
  std::string_view name;
  std::vector<JsonField> fields;
};

// Host, Group, SshKey, GroupTreeNode, LocalData, HostInput, SshKeyInput and
// CloudSshKeyPayload.
std::vector<RecordType> record_types();

}  // namespace tarvix::records
