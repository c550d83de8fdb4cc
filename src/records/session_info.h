// A running session as the page first sees it: the answer of `connect_ssh`.
#pragma once

#include <span>
#include <string>

#include "json/write.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct SessionInfo {
  std::string id;
  std::string host_id;
  std::string hostname;
  std::string name;
  // "connecting", "connected" or "disconnected".
  std::string status;
  bool require_biometrics = false;
  std::string tunnel_type;
};

// The session's fields in declaration order: JSON key and type of each.
std::span<const FieldSpec<SessionInfo>> session_info_fields();

// Writes the session as a JSON object, every field in declaration order.
void write_json(json::Writer& w, const SessionInfo& session);

}  // namespace tarvix::records
