// The JSON form of every record that the backend exchanges with the page: its fields in
// declaration order, each with its JSON type as the page's types spell it. The page's
// contract check compares them with the page's own record types.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "records/record_fields.h"

namespace tarvix::records {

struct JsonField {
  std::string_view name;
  // As FieldSpec::json_type spells it, or a list of records ("Host[]").
  std::string_view type;
};

struct RecordType {
  std::string_view name;
  std::vector<JsonField> fields;
};

// The record's JSON form from its field table.
template <class R>
RecordType record_type(std::string_view name, std::span<const FieldSpec<R>> fields) {
  RecordType type{name, {}};
  for (const auto& f : fields) type.fields.push_back({f.name, f.json_type});
  return type;
}

// Host, Group, SshKey, GroupTreeNode, LocalData, HostInput, SshKeyInput,
// CloudSshKeyPayload, SessionInfo and the payloads of the session's events.
std::vector<RecordType> record_types();

}  // namespace tarvix::records
