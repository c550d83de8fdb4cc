/*
 * Converts C++ values to statement parameters and reads typed values back out of a result row.
 * Each reader finds its column with Row::find, checks the storage class and then copies or moves
 * the value, without converting between classes. A missing column or a wrong class becomes an
 * error naming the column.
 */
#include <initializer_list>
#include <limits>
#include <utility>

#include "db/pool.h"
#include "runtime/joined.h"

namespace tarvix::db {

namespace {

// The storage class of a stored value, as the database names it.
const char* storage_class(const StoredValue& v) {
  // The case numbers follow the order of the alternatives in StoredValue; reordering that variant
  // means changing them too.
  switch (v.index()) {
    case 0:
      return "NULL";
    case 1:
      return "INTEGER";
    case 2:
      return "REAL";
    case 3:
      return "TEXT";
    default:
      return "BLOB";
  }
}

Error column_not_found(std::string_view column) {
  return fail(joined({"no column found for name: ", column}));
}

Error decode_error(std::string_view column, std::string_view reason) {
  return fail(joined({"error occurred while decoding column \"", column, "\": ", reason}));
}

// Reading a text column "id" with int64 gives: error occurred while decoding column "id":
// mismatched types; type `i64` (as SQL type `INTEGER`) is not compatible with SQL type `TEXT`.
Error mismatched(std::string_view column, std::string_view type, std::string_view sql_type,
                 const StoredValue& found) {
  return decode_error(column,
                      joined({"mismatched types; type `", type, "` (as SQL type `", sql_type,
                              "`) is not compatible with SQL type `", storage_class(found), "`"}));
}

}  // namespace

Param param(std::nullptr_t) {
  return nullptr;
}
Param param(bool b) {
  return std::int64_t{b ? 1 : 0};
}
Param param(std::int64_t i) {
  return i;
}
Param param(std::int32_t i) {
  return std::int64_t{i};
}
Param param(double d) {
  return d;
}
Param param(std::string s) {
  return s;
}
// Without this overload a string literal would pick the bool one, as pointer to bool is a built-in
// conversion and ranks above building a std::string. The pointer must not be null.
Param param(const char* s) {
  return std::string(s);
}
// An absent value binds as NULL, an empty string as an empty text.
Param param(const std::optional<std::string>& s) {
  if (!s) return nullptr;
  return *s;
}

// Searches in a circle from just after the last hit. With columns a, b, c, finding b sets the
// start to 2, so c matches at the first try; after c the start is 3, which wraps to a. If a name
// occurs twice, repeated lookups alternate between its columns. A miss leaves the start alone, and
// a row without values never reaches the modulo. Even const reads move the start, so threads
// sharing a row need a lock.
const StoredValue* Row::find(std::string_view column) const {
  const std::size_t n = values_.size();
  for (std::size_t tried = 0; tried < n; ++tried) {
    const std::size_t i = (next_lookup_ + tried) % n;
    if ((*columns_)[i] == column) {
      next_lookup_ = i + 1;
      return &values_[i];
    }
  }
  return nullptr;
}

StoredValue* Row::find_to_take(std::string_view column) {
  // Casting const away is allowed here because this method is itself non-const.
  return const_cast<StoredValue*>(std::as_const(*this).find(column));
}

Result<std::string> Row::text(std::string_view column) const {
  const StoredValue* v = find(column);
  if (!v) return column_not_found(column);
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return mismatched(column, "String", "TEXT", *v);
}

Result<std::string> Row::take_text(std::string_view column) {
  StoredValue* v = find_to_take(column);
  if (!v) return column_not_found(column);
  // The column stays in the row as a text with unspecified content, so take each one once.
  if (auto* s = std::get_if<std::string>(v)) return std::move(*s);
  return mismatched(column, "String", "TEXT", *v);
}

Result<std::optional<std::string>> Row::optional_text(std::string_view column) const {
  const StoredValue* v = find(column);
  if (!v) return column_not_found(column);
  // NULL is a valid answer here, whereas text and take_text report it as a mismatch.
  if (std::holds_alternative<std::nullptr_t>(*v)) return std::optional<std::string>();
  if (const auto* s = std::get_if<std::string>(v)) return std::optional<std::string>(*s);
  return mismatched(column, "Option<String>", "TEXT", *v);
}

Result<std::optional<std::string>> Row::take_optional_text(std::string_view column) {
  StoredValue* v = find_to_take(column);
  if (!v) return column_not_found(column);
  if (std::holds_alternative<std::nullptr_t>(*v)) return std::optional<std::string>();
  if (auto* s = std::get_if<std::string>(v)) return std::optional<std::string>(std::move(*s));
  return mismatched(column, "Option<String>", "TEXT", *v);
}

Result<std::int64_t> Row::int64(std::string_view column) const {
  const StoredValue* v = find(column);
  if (!v) return column_not_found(column);
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  return mismatched(column, "i64", "INTEGER", *v);
}

Result<std::int32_t> Row::int32(std::string_view column) const {
  const StoredValue* v = find(column);
  if (!v) return column_not_found(column);
  const auto* i = std::get_if<std::int64_t>(v);
  if (!i) return mismatched(column, "i32", "INTEGER", *v);
  // Checked before the cast, which would otherwise change the value: 2147483647 passes, 2147483648
  // is an error.
  if (*i < std::numeric_limits<std::int32_t>::min() ||
      *i > std::numeric_limits<std::int32_t>::max())
    return decode_error(column, "out of range integral type conversion attempted");
  return static_cast<std::int32_t>(*i);
}

Result<bool> Row::boolean(std::string_view column) const {
  const StoredValue* v = find(column);
  if (!v) return column_not_found(column);
  // 2 and -1 both read as true; NULL is a mismatch, not false.
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i != 0;
  return mismatched(column, "bool", "BOOLEAN", *v);
}

}  // namespace tarvix::db
