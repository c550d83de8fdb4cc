// A host of the library: one row of `hosts`.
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

struct Host {
  std::string id;
  std::string group_id;
  std::string name;
  std::string hostname;
  std::int32_t port = 22;
  std::string username;
  std::string auth_type;
  std::optional<std::string> key_path;
  std::optional<std::string> key_id;
  bool require_biometrics = false;
  std::string tunnel_type = "none";
  std::int32_t sort_order = 0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;

  bool operator==(const Host&) const = default;
};

// The host's fields in declaration order: JSON key, column and type of each.
std::span<const FieldSpec<Host>> host_fields();

// Writes the host as a JSON object, every field in declaration order.
void write_json(json::Writer& w, const Host& host);
// The room write_json needs for the host when none of its texts needs escaping.
std::size_t json_size_hint(const Host& host);
// Appends the host's JSON object to `out`.
void write_host_json(const Host& host, std::string& out);

// The host from a JSON object or array, or the reader's reason text.
Result<Host> read_host_json(const json::Value& value);

// The host from a whole `hosts` row, or the database layer's decoding error.
Result<Host> decode_host_row(db::Row row);

}  // namespace tarvix::records

template <>
struct tarvix::json::FromJson<tarvix::records::Host> {
  static Result<tarvix::records::Host> read(const Value& v) {
    return tarvix::records::read_host_json(v);
  }
};
