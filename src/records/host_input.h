// The editable part of a host, as the host form sends it to create_host and update_host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/read.h"
#include "records/record_fields.h"

namespace tarvix::records {

struct HostInput {
  std::string group_id;
  std::string name;
  std::string hostname;
  std::int32_t port = 0;
  std::string username;
  std::string auth_type;
  std::optional<std::string> key_path;
  std::optional<std::string> key_id;
  bool require_biometrics = false;
  std::string tunnel_type;

  bool operator==(const HostInput&) const = default;
};

// The input's fields in declaration order: JSON key, `hosts` column and type of each.
std::span<const FieldSpec<HostInput>> host_input_fields();

// The input from a JSON object (other keys skipped, a whole Host included) or an array
// of exactly 10 elements, or the reader's reason text.
Result<HostInput> read_host_input_json(const json::Value& value);

}  // namespace tarvix::records

template <>
struct tarvix::json::FromJson<tarvix::records::HostInput> {
  static Result<tarvix::records::HostInput> read(const Value& v) {
    return tarvix::records::read_host_input_json(v);
  }
};
