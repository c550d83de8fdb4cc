/*
 * Describes and writes a session's JSON form from a single field table, which session_info_fields
 * lends out and write_json walks. A new member of SessionInfo reaches the page once it has an
 * entry here.
 */
#include "records/session_info.h"

namespace tarvix::records {

namespace {

constexpr std::array kSessionInfoFields{
    field<&SessionInfo::id>("id"),
    field<&SessionInfo::host_id>("host_id"),
    field<&SessionInfo::hostname>("hostname"),
    field<&SessionInfo::name>("name"),
    field<&SessionInfo::status>("status"),
    field<&SessionInfo::require_biometrics>("require_biometrics"),
    field<&SessionInfo::tunnel_type>("tunnel_type"),
};

}  // namespace

std::span<const FieldSpec<SessionInfo>> session_info_fields() {
  return kSessionInfoFields;
}

void write_json(json::Writer& w, const SessionInfo& session) {
  write_record(w, session, kSessionInfoFields);
}

}  // namespace tarvix::records
