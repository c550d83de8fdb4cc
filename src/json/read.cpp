/*
 * Checks a value's JSON type, and for integers the range, before converting it. The integer
 * readers share one template and differ in the target type and the name shown in the error. Plain
 * strings must also be valid UTF-8, while RawText takes the bytes as they are.
 */
#include "json/read.h"

#include <limits>

#include "runtime/utf8.h"

namespace tarvix::json {

namespace {

// An integer in [lo, hi] under the type name `name`, serde-style.
template <class T>
Result<T> read_integer(const Value& v, const char* name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 300 read as u8 is above 255, so it is reported as invalid instead of being cut to 44.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return fail(invalid_value(v, name));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // The upper bound is compared as unsigned, and only for positive `i`: a negative number cast
    // to std::uint64_t would look huge and be refused even when T can hold it.
    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (i > 0 &&
         static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return fail(invalid_value(v, name));
    return static_cast<T>(i);
  }
  return fail(invalid_type(v, name));
}

}  // namespace

Result<std::string> FromJson<std::string>::read(const Value& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  if (auto bad = utf8_error(v.get_ref<const std::string&>())) return fail(std::move(*bad));
  return v.get<std::string>();
}

Result<RawText> FromJson<RawText>::read(const Value& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return RawText{v.get<std::string>()};
}

Result<bool> FromJson<bool>::read(const Value& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::int32_t> FromJson<std::int32_t>::read(const Value& v) {
  return read_integer<std::int32_t>(v, "i32");
}

Result<std::uint16_t> FromJson<std::uint16_t>::read(const Value& v) {
  return read_integer<std::uint16_t>(v, "u16");
}

Result<std::uint8_t> FromJson<std::uint8_t>::read(const Value& v) {
  return read_integer<std::uint8_t>(v, "u8");
}

}  // namespace tarvix::json
