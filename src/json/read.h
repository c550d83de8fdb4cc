// Reading typed values out of parsed JSON without coercion. Each reader gives the value
// or the reason text of the first problem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/describe.h"
#include "runtime/result.h"

namespace tarvix::json {

// FromJson<T>::read(value) -> Result<T>; specialised for every type that commands take.
template <class T>
struct FromJson;

// A text that may hold bytes that are not UTF-8 (parse_page_json reads them from a page),
// such as a path in a server's own notation. Every other text must be UTF-8.
struct RawText {
  std::string bytes;
};

template <>
struct FromJson<std::string> {
  static Result<std::string> read(const Value& v);
};
template <>
struct FromJson<RawText> {
  static Result<RawText> read(const Value& v);
};
template <>
struct FromJson<bool> {
  static Result<bool> read(const Value& v);
};
template <>
struct FromJson<std::int32_t> {
  static Result<std::int32_t> read(const Value& v);
};
template <>
struct FromJson<std::uint16_t> {
  static Result<std::uint16_t> read(const Value& v);
};
template <>
struct FromJson<std::uint8_t> {
  static Result<std::uint8_t> read(const Value& v);
};

// null reads as empty.
template <class T>
struct FromJson<std::optional<T>> {
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>();
    auto r = FromJson<T>::read(v);
    if (!r) return std::move(r).take_error();
    return std::optional<T>(std::move(r).value());
  }
};

// A JSON array, element by element; the first failing element's reason stands alone. Bytes
// may also come as a binary value (the window's bridge carries them so), taken whole.
template <class T>
struct FromJson<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& v) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      if (v.is_binary()) return std::vector<T>(v.get_binary());
    }
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) {
      auto r = FromJson<T>::read(element);
      if (!r) return std::move(r).take_error();
      out.push_back(std::move(r).value());
    }
    return out;
  }
};

template <class T>
Result<T> read(const Value& v) {
  return FromJson<T>::read(v);
}

}  // namespace tarvix::json
