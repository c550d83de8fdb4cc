#include "records/host.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

constexpr std::array<FieldSpec<Host>, 15> kHostFields = {
    field<&Host::id>("id"),
    field<&Host::group_id>("group_id"),
    field<&Host::name>("name"),
    field<&Host::hostname>("hostname"),
    field<&Host::port>("port"),
    field<&Host::username>("username"),
    field<&Host::auth_type>("auth_type"),
    field<&Host::key_path>("key_path"),
    field<&Host::key_id>("key_id"),
    field<&Host::require_biometrics>("require_biometrics"),
    field<&Host::tunnel_type>("tunnel_type"),
    field<&Host::sort_order>("sort_order"),
    field<&Host::created_at>("created_at"),
    field<&Host::updated_at>("updated_at"),
    field<&Host::deleted_at>("deleted_at"),
};

}  // namespace

void write_json(json::Writer& w, const Host& host) {
  write_record(w, host, kHostFields);
}

std::size_t json_size_hint(const Host& host) {
  return record_json_size(host, kHostFields);
}

void write_host_json(const Host& host, std::string& out) {
  json::Writer w(out);
  write_json(w, host);
}

Result<Host> read_host_json(const json::Value& value) {
  return read_record(value, kHostFields, {"struct Host", 14});
}

Result<std::vector<Host>> ipc_arg_host_list(const CommandArgs& args, std::string_view key) {
  return args.get<std::vector<Host>>(key);
}

Result<Host> decode_host_row(db::Row row) {
  return decode_record(row, kHostFields);
}

}  // namespace tarvix::records
