/*
 * Converts a host between its struct, JSON and database row. One field table drives the reader,
 * the writer, the size estimate and the row decoder, so they agree on names and order.
 */
#include "records/host.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

// Each name serves as both JSON key and column, so renaming one here changes both.
constexpr std::array kHostFields{
    column<&Host::id>("id"),
    column<&Host::group_id>("group_id"),
    column<&Host::name>("name"),
    column<&Host::hostname>("hostname"),
    column<&Host::port>("port"),
    column<&Host::username>("username"),
    column<&Host::auth_type>("auth_type"),
    column<&Host::key_path>("key_path"),
    column<&Host::key_id>("key_id"),
    column<&Host::require_biometrics>("require_biometrics"),
    column<&Host::tunnel_type>("tunnel_type"),
    column<&Host::sort_order>("sort_order"),
    column<&Host::created_at>("created_at"),
    column<&Host::updated_at>("updated_at"),
    column<&Host::deleted_at>("deleted_at"),
};

}  // namespace

std::span<const FieldSpec<Host>> host_fields() {
  return kHostFields;
}

void write_json(json::Writer& w, const Host& host) {
  write_record(w, host, kHostFields);
}

std::size_t json_size_hint(const Host& host) {
  // An upper bound per value: `port` counts 19, made of 4 for the name, 4 for punctuation and 11
  // for any 32-bit integer, even for 22.
  return record_json_size(host, kHostFields);
}

void write_host_json(const Host& host, std::string& out) {
  json::Writer w(out);
  write_json(w, host);
}

// The struct's defaults, such as port 22, don't fill gaps: an object without `port` fails as a
// missing field.
Result<Host> read_host_json(const json::Value& value) {
  // An array may leave off the last field, `deleted_at`.
  return read_record(value, kHostFields, {"struct Host", kHostFields.size() - 1});
}

Result<Host> decode_host_row(db::Row row) {
  return decode_record(row, kHostFields);
}

}  // namespace tarvix::records
