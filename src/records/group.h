// A folder of the host tree: one row of `groups`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "json/read.h"
#include "json/write.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct Group {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::int32_t sort_order = 0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;

  bool operator==(const Group&) const = default;
};

// The group's fields in declaration order: JSON key, column and type of each.
std::span<const FieldSpec<Group>> group_fields();

// Writes the group as a JSON object, every field in declaration order.
void write_json(json::Writer& w, const Group& group);
// The room write_json needs for the group when none of its texts needs escaping.
std::size_t json_size_hint(const Group& group);
// Appends the group's JSON object to `out`.
void write_group_json(const Group& group, std::string& out);

// The group from a JSON object or array, or the reader's reason text.
Result<Group> read_group_json(const json::Value& value);

// The group from a whole `groups` row, or the database layer's decoding error.
Result<Group> decode_group_row(db::Row row);

}  // namespace tarvix::records

template <>
struct tarvix::json::FromJson<tarvix::records::Group> {
  static Result<tarvix::records::Group> read(const Value& v) {
    return tarvix::records::read_group_json(v);
  }
};
