/*
 * Converts a group between its struct, JSON and database row, all through one field table, so a
 * field added there reaches each conversion.
 */
#include "records/group.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

// Reordering entries changes the JSON output and what each position of an array means.
constexpr std::array kGroupFields{
    column<&Group::id>("id"),
    column<&Group::name>("name"),
    column<&Group::parent_id>("parent_id"),
    column<&Group::sort_order>("sort_order"),
    column<&Group::created_at>("created_at"),
    column<&Group::updated_at>("updated_at"),
    column<&Group::deleted_at>("deleted_at"),
};

}  // namespace

std::span<const FieldSpec<Group>> group_fields() {
  return kGroupFields;
}

void write_json(json::Writer& w, const Group& group) {
  write_record(w, group, kGroupFields);
}

std::size_t json_size_hint(const Group& group) {
  // For example, `sort_order` counts 25: 10 for the name, 4 for quotes, colon and comma, 11 for
  // the longest 32-bit integer.
  return record_json_size(group, kGroupFields);
}

void write_group_json(const Group& group, std::string& out) {
  json::Writer w(out);
  write_json(w, group);
}

// Arrays of 6 or 7 elements fit; 5 or 8 fail with an invalid length.
Result<Group> read_group_json(const json::Value& value) {
  // An array may leave off the last field, `deleted_at`.
  return read_record(value, kGroupFields, {"struct Group", kGroupFields.size() - 1});
}

Result<Group> decode_group_row(db::Row row) {
  return decode_record(row, kGroupFields);
}

}  // namespace tarvix::records
