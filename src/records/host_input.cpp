/*
 * Reads the editable host fields from JSON through one field table, which other code can also get
 * as a span.
 */
#include "records/host_input.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

// With no entry for `id` or the timestamps, those keys of a whole host are passed over and can't
// change anything.
constexpr std::array kHostInputFields{
    column<&HostInput::group_id>("group_id"),
    column<&HostInput::name>("name"),
    column<&HostInput::hostname>("hostname"),
    column<&HostInput::port>("port"),
    column<&HostInput::username>("username"),
    column<&HostInput::auth_type>("auth_type"),
    column<&HostInput::key_path>("key_path"),
    column<&HostInput::key_id>("key_id"),
    column<&HostInput::require_biometrics>("require_biometrics"),
    column<&HostInput::tunnel_type>("tunnel_type"),
};

}  // namespace

std::span<const FieldSpec<HostInput>> host_input_fields() {
  return kHostInputFields;
}

Result<HostInput> read_host_input_json(const json::Value& value) {
  // The last field, `tunnel_type`, is required, so no element may be left off.
  return read_record(value, kHostInputFields, {"struct HostInput", kHostInputFields.size()});
}

}  // namespace tarvix::records
