// Writing records and lists of records as the JSON text of a command's answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/write.h"

namespace tarvix::records {

// A list as a JSON array of its elements, each written by its record's write_json.
template <class T>
void write_json(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const auto& element : list) write_json(w, element);
  w.end_array();
}

// The member `key` of an object, with its value written by write_json.
template <class T>
void write_member(json::Writer& w, std::string_view key, const T& value) {
  w.key(key);
  write_json(w, value);
}

// The compact JSON text of a record or a list of records.
template <class T>
std::string to_json(const T& value) {
  std::string out;
  json::Writer w(out);
  write_json(w, value);
  return out;
}

}  // namespace tarvix::records
