// Texts that the JSON reader uses to report what it was given and what it expected.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarvix::json {

using Value = nlohmann::json;

// How an offending value is named in a reason text: "null", "boolean `true`",
// "integer `5`", "floating point `22.0`", "string \"x\"", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: {}, expected {}"
std::string invalid_type(const Value& value, std::string_view expected);
// "invalid value: {}, expected {}"
std::string invalid_value(const Value& value, std::string_view expected);
// "invalid length {}, expected {}"
std::string invalid_length(std::size_t length, std::string_view expected);
// "missing field `{}`"
std::string missing_field(std::string_view field);

// A double in its shortest round-trip decimal form, with ".0" when it has no fraction.
std::string float_text(double d);

}  // namespace tarvix::json
