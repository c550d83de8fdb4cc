// A record's fields listed once, in declaration order, and the conversions driven by
// that list: JSON reading (object by name, array by position) with the reader's exact
// error texts, JSON writing in declaration order, decoding from a row by column name and
// binding as statement parameters. The library makes its column lists from the same list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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
  // The value's JSON type as the page's types spell it: "string", "string | null",
  // "number" or "boolean".
  std::string_view json_type;
  // An optional field is absent when its key is missing; any other field must appear.
  bool optional;
  Status (*read)(const json::Value& value, R& record);
  void (*write)(json::Writer& w, const R& record);
  // Characters the written value takes when none of its text needs escaping (at most).
  std::size_t (*json_size)(const R& record);
  // Reads the column, moving its text out of the row.
  Status (*decode)(db::Row& row, std::string_view column, R& record);
  // The value as a statement parameter.
  db::Param (*param)(const R& record);
};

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

template <class T>
void write_value(json::Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    w.optional_string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else {
    static_assert(std::is_same_v<T, std::int32_t>);
    w.integer(v);
  }
}

template <class T>
std::size_t json_size(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v.size() + 2;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return v ? v->size() + 2 : 4;
  } else if constexpr (std::is_same_v<T, bool>) {
    return 5;
  } else {
    static_assert(std::is_same_v<T, std::int32_t>);
    return 11;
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
  } else {
    static_assert(std::is_same_v<T, std::int32_t>);
    return "number";
  }
}

template <auto Member>
constexpr FieldSpec<typename member_of<decltype(Member)>::record> make_field(
    std::string_view json_key, std::string_view column_name) {
  using R = typename member_of<decltype(Member)>::record;
  using T = typename member_of<decltype(Member)>::type;
  return {
      json_key,
      column_name,
      json_type<T>(),
      is_optional_v<T>,
      [](const json::Value& value, R& record) -> Status {
        auto r = json::FromJson<T>::read(value);
        if (!r) return std::move(r).take_error();
        record.*Member = std::move(r).value();
        return {};
      },
      [](json::Writer& w, const R& record) { write_value(w, record.*Member); },
      [](const R& record) { return json_size(record.*Member); },
      [](db::Row& row, std::string_view from_column, R& record) -> Status {
        auto r = decode_value<T>(row, from_column);
        if (!r) return std::move(r).take_error();
        record.*Member = std::move(r).value();
        return {};
      },
      [](const R& record) { return db::param(record.*Member); },
  };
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
  return detail::make_field<Member>(name, name);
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
template <class R, std::size_t N>
void write_record(json::Writer& w, const R& record, const std::array<FieldSpec<R>, N>& fields) {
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
  for (const auto& f : fields) TRY_STATUS(f.decode(row, f.column, record));
  return record;
}

}  // namespace tarvix::records
