/*
 * Writes the three lists as one JSON object, each list element going through its own record's
 * write_json.
 */
#include "records/local_data.h"

#include "records/json_text.h"

namespace tarvix::records {

void write_json(json::Writer& w, const LocalData& data) {
  w.begin_object();
  write_member(w, "groups", data.groups);
  write_member(w, "hosts", data.hosts);
  write_member(w, "ssh_keys", data.ssh_keys);
  w.end_object();
}

std::string write_local_data_json(const LocalData& data) {
  return to_json(data);
}

}  // namespace tarvix::records
