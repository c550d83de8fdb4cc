#include "records/local_data.h"

#include "records/json_text.h"

namespace tarvix::records {

void write_json(json::Writer& w, const LocalData& data) {
  w.begin_object();
  w.key("groups");
  write_json(w, data.groups);
  w.key("hosts");
  write_json(w, data.hosts);
  w.key("ssh_keys");
  write_json(w, data.ssh_keys);
  w.end_object();
}

std::string write_local_data_json(const LocalData& data) {
  return to_json(data);
}

}  // namespace tarvix::records
