// The columns of a record's table that one statement names, taken from the record's field
// table, and the pieces of SQL text made from them.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "records/record_fields.h"

namespace tarvix::library {

// "a, b, c": the texts joined by `separator`.
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// Puts `more` after the parameters of `params`.
void append(std::vector<db::Param>& params, std::vector<db::Param> more);

template <class R>
class Columns {
 public:
  // Every stored field of the table, in declaration order, but those of the columns
  // named in `left_out`.
  Columns(std::span<const records::FieldSpec<R>> fields,
          std::initializer_list<std::string_view> left_out = {}) {
    for (const auto& f : fields) {
      if (f.column.empty()) continue;
      bool kept = true;
      for (std::string_view name : left_out) kept = kept && f.column != name;
      if (kept) fields_.push_back(&f);
    }
  }

  // "id, name, parent_id"
  std::string names() const { return each("", ", "); }
  // "?, ?, ?": one placeholder a column.
  std::string placeholders() const {
    return join(std::vector<std::string>(fields_.size(), "?"), ", ");
  }
  // "name = ?, parent_id = ?"
  std::string assignments() const { return each(" = ?", ", "); }
  // "name = excluded.name,\nparent_id = excluded.parent_id": each column takes the value
  // that an upsert's insert would have stored.
  std::string excluded_assignments() const {
    std::vector<std::string> texts;
    for (const auto* f : fields_) {
      texts.push_back(std::string(f->column) + " = excluded." + std::string(f->column));
    }
    return join(texts, ",\n");
  }

  // The record's values of these columns, in order, as statement parameters.
  std::vector<db::Param> params(const R& record) const {
    std::vector<db::Param> values;
    values.reserve(fields_.size());
    for (const auto* f : fields_) values.push_back(f->param(record));
    return values;
  }

 private:
  std::string each(std::string_view suffix, std::string_view separator) const {
    std::vector<std::string> texts;
    for (const auto* f : fields_) texts.push_back(std::string(f->column) + std::string(suffix));
    return join(texts, separator);
  }

  std::vector<const records::FieldSpec<R>*> fields_;
};

}  // namespace tarvix::library
