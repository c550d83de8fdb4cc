// A record's fields listed once, in declaration order, and the conversions driven by
// that list: JSON reading (object by name, array by position) with the reader's exact
// error texts, JSON writing in declaration order, decoding from a row by column name and
// binding as statement parameters. The library makes its column lists from the same list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/pool.h"
#include "json/read.h"
#include "json/write.h"

namespace tarvix::records {

template <class R>
struct FieldSpec {
  // The JSON key.
  std::string_view name;
  // The column of the record's table that stores the field; empty when none does.
  std::string_view column;
  // The value's JSON type as the page's types spell it: "string", "number", "boolean",
  // "object" (any JSON object), "number[]" (bytes), a record's name, each maybe with
  // " | null".
  std::string_view json_type;
  // An optional field is absent when its key is missing; any other field must appear.
  bool optional;
  // Null for a field that the backend only writes (a value that no reader takes).
  Status (*read)(const json::Value& value, R& record);
  void (*write)(json::Writer& w, const R& record);
  // Characters the written value takes when none of its text needs escaping (at most).
  std::size_t (*json_size)(const R& record);
  // Reads the column, moving its text out of the row; null without a column.
  Status (*decode)(db::Row& row, std::string_view column, R& record);
  // The value as a statement parameter; null without a column.
  db::Param (*param)(const R& record);
};

// A record that another record holds whole as one field: specialise with the record's name
// as the page's types spell it (`static constexpr std::string_view name`); the value is
// written by the record's own write_json.
template <class R>
struct NestedRecord;

namespace detail {

template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// Any JSON value of the service the page talks to, written as it is.
template <class T>
inline constexpr bool is_json_value_v =
    std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>;

template <class T>
inline constexpr bool is_optional_json_value_v = false;
template <class T>
inline constexpr bool is_optional_json_value_v<std::optional<T>> = is_json_value_v<T>;

template <class T>
concept nested_record = requires {
  NestedRecord<T>::name;
};

using Bytes = std::vector<std::uint8_t>;

// The types a table's column can store, read back from a row and bind.
template <class T>
inline constexpr bool is_storable_v =
    std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>> ||
    std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t>;

template <class T>
void write_value(json::Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    w.optional_string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    w.integer(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    w.unsigned_integer(v);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    w.begin_array();
    for (std::uint8_t b : v) w.unsigned_integer(b);
    w.end_array();
  } else if constexpr (is_json_value_v<T>) {
    // Texts that are not UTF-8 come out as U+FFFD, as the writer's own do.
    w.raw(v.dump(-1, ' ', false, T::error_handler_t::replace));
  } else if constexpr (nested_record<T>) {
    write_json(w, v);
  } else {
    static_assert(is_optional_v<T>, "a type that no field writes");
    if (v) {
      write_value(w, *v);
    } else {
      w.null();
    }
  }
}

template <class T>
std::size_t json_size(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v.size() + 2;
  } else if constexpr (std::is_same_v<T, bool>) {
    return 5;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return 11;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return 20;
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return v.size() * 4 + 2;
  } else if constexpr (is_json_value_v<T> || nested_record<T>) {
    std::string out;
    json::Writer w(out);
    write_value(w, v);
    return out.size();
  } else {
    static_assert(is_optional_v<T>, "a type that no field writes");
    return v ? json_size(*v) : 4;
  }
}

template <class T>
Result<T> decode_value(db::Row& row, std::string_view column) {
  if constexpr (std::is_same_v<T, std::string>) {
    return row.take_text(column);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return row.take_optional_text(column);
  } else if constexpr (std::is_same_v<T, bool>) {
    return row.boolean(column);
  } else {
    static_assert(std::is_same_v<T, std::int32_t>);
    return row.int32(column);
  }
}

template <class T>
constexpr std::string_view json_type() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return "string | null";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint64_t>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>) {
    return "number | null";
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return "number[]";
  } else if constexpr (is_json_value_v<T>) {
    return "object";
  } else if constexpr (is_optional_json_value_v<T>) {
    return "object | null";
  } else {
    static_assert(nested_record<T>, "a type that no field writes");
    return NestedRecord<T>::name;
  }
}

template <auto Member>
constexpr FieldSpec<typename member_of<decltype(Member)>::record> make_field(
    std::string_view json_key, std::string_view column_name) {
  using R = typename member_of<decltype(Member)>::record;
  using T = typename member_of<decltype(Member)>::type;
  FieldSpec<R> spec{
      json_key,
      column_name,
      json_type<T>(),
      is_optional_v<T>,
      nullptr,
      [](json::Writer& w, const R& record) { write_value(w, record.*Member); },
      [](const R& record) { return json_size(record.*Member); },
      nullptr,
      nullptr,
  };
  if constexpr (is_storable_v<T>) {
    spec.read = [](const json::Value& value, R& record) -> Status {
      auto r = json::FromJson<T>::read(value);
      if (!r) return std::move(r).take_error();
      record.*Member = std::move(r).value();
      return {};
    };
    if (!column_name.empty()) {
      spec.decode = [](db::Row& row, std::string_view from_column, R& record) -> Status {
        auto r = decode_value<T>(row, from_column);
        if (!r) return std::move(r).take_error();
        record.*Member = std::move(r).value();
        return {};
      };
      spec.param = [](const R& record) { return db::param(record.*Member); };
    }
  }
  return spec;
}

}  // namespace detail

// A field of the record's JSON form only, kept in `Member`.
template <auto Member>
constexpr auto field(std::string_view name) {
  return detail::make_field<Member>(name, {});
}

// A field kept in `Member` and stored in the table's column of the same name as its key.
template <auto Member>
constexpr auto column(std::string_view name) {
  static_assert(detail::is_storable_v<typename detail::member_of<decltype(Member)>::type>,
                "a column holds a text, a bool or a 32-bit integer");
  return detail::make_field<Member>(name, name);
}

// A text field of the JSON form only whose bytes that are not UTF-8 stand as lone surrogates
// (json::append_quoted_bytes): a name a server chose, which the page sends back byte for byte.
template <auto Member>
constexpr auto byte_text_field(std::string_view name) {
  using R = typename detail::member_of<decltype(Member)>::record;
  static_assert(std::is_same_v<typename detail::member_of<decltype(Member)>::type, std::string>);
  auto spec = detail::make_field<Member>(name, {});
  spec.write = [](json::Writer& w, const R& record) { w.byte_string(record.*Member); };
  return spec;
}

// How a record's reader names it and how short its array form may be.
struct RecordShape {
  // "struct Host"
  std::string_view expecting;
  // Elements an array must hold at least; the fields after them may be left off the end.
  std::size_t min_array_length;
};

// An object is read by name (keys in ascending byte order, unknown keys skipped unread,
// missing required fields reported in declaration order), an array by position; any
// other value fails with "invalid type: {}, expected {expecting}".
template <class R, std::size_t N>
Result<R> read_record(const json::Value& value, const std::array<FieldSpec<R>, N>& fields,
                      const RecordShape& shape) {
  R record{};
  if (value.is_object()) {
    std::array<bool, N> seen{};
    for (const auto& [key, member] : value.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].name != key) continue;
        TRY_STATUS(fields[i].read(member, record));
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && !fields[i].optional) return fail(json::missing_field(fields[i].name));
    }
    return record;
  }
  if (value.is_array()) {
    const std::size_t length = value.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= length) {
        if (i >= shape.min_array_length) break;
        return fail(json::invalid_length(
            length, std::string(shape.expecting) + " with " + std::to_string(N) + " elements"));
      }
      TRY_STATUS(fields[i].read(value[i], record));
    }
    if (length > N) return fail(json::invalid_length(length, "fewer elements in array"));
    return record;
  }
  return fail(json::invalid_type(value, shape.expecting));
}

// "{", every field in declaration order as key and value, "}".
template <class R>
void write_record(json::Writer& w, const R& record,
                  std::type_identity_t<std::span<const FieldSpec<R>>> fields) {
  w.begin_object();
  for (const auto& f : fields) {
    w.key(f.name);
    f.write(w, record);
  }
  w.end_object();
}

// The size of write_record's text when none of the record's texts needs escaping (at
// most): room to reserve before writing many records.
template <class R, std::size_t N>
std::size_t record_json_size(const R& record, const std::array<FieldSpec<R>, N>& fields) {
  std::size_t size = 2;
  for (const auto& f : fields) size += f.name.size() + 4 + f.json_size(record);
  return size;
}

// Every field from its column, in declaration order; the first column that cannot be
// read ends the decode with the database layer's error. The row's texts are moved into
// the record.
template <class R, std::size_t N>
Result<R> decode_record(db::Row& row, const std::array<FieldSpec<R>, N>& fields) {
  R record{};
  for (const auto& f : fields) {
    if (f.decode) TRY_STATUS(f.decode(row, f.column, record));
  }
  return record;
}

}  // namespace tarvix::records
