#include "records/host_input.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

constexpr std::array<FieldSpec<HostInput>, 10> kHostInputFields = {
    field<&HostInput::group_id>("group_id"),
    field<&HostInput::name>("name"),
    field<&HostInput::hostname>("hostname"),
    field<&HostInput::port>("port"),
    field<&HostInput::username>("username"),
    field<&HostInput::auth_type>("auth_type"),
    field<&HostInput::key_path>("key_path"),
    field<&HostInput::key_id>("key_id"),
    field<&HostInput::require_biometrics>("require_biometrics"),
    field<&HostInput::tunnel_type>("tunnel_type"),
};

}  // namespace

Result<HostInput> read_host_input_json(const json::Value& value) {
  return read_record(value, kHostInputFields, {"struct HostInput", 10});
}

Result<HostInput> ipc_arg_host_input(const CommandArgs& args, std::string_view key) {
  return args.get<HostInput>(key);
}

}  // namespace tarvix::records
