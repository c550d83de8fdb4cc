// The records' JSON forms as the page contract lists them, against what the writers write
// and against each other where one record carries another's stored fields.
#include "records/record_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/cloud_ssh_key_payload.h"
#include "records/group_tree_node.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/json_text.h"
#include "records/local_data.h"
#include "records/ssh_key.h"

namespace tarvix::records {
namespace {

const RecordType& listed(std::string_view name) {
  static const std::vector<RecordType> types = record_types();
  for (const auto& t : types) {
    if (t.name == name) return t;
  }
  throw std::runtime_error("not listed: " + std::string(name));
}

// The members a writer wrote, each as the JSON type the contract spells: a record's name for
// an object and "T[]" for an array are matched by kind only.
void expect_written_as_listed(const std::string& written, const RecordType& type) {
  const auto object = nlohmann::ordered_json::parse(written);
  ASSERT_EQ(object.size(), type.fields.size()) << written;
  std::size_t i = 0;
  for (const auto& [key, value] : object.items()) {
    const auto& field = type.fields[i++];
    EXPECT_EQ(key, field.name) << type.name;
    if (field.type.ends_with("[]")) {
      EXPECT_TRUE(value.is_array()) << type.name << "." << key;
    } else {
      EXPECT_TRUE(value.is_object()) << type.name << "." << key;
    }
  }
}

TEST(RecordTypes, TheBundlesAreListedAsTheirWritersWriteThem) {
  expect_written_as_listed(to_json(LocalData{}), listed("LocalData"));
  GroupTreeNode node(Group{}, {}, {});
  expect_written_as_listed(to_json(node), listed("GroupTreeNode"));
}

// Each stored field as "name: type in column", so a failure names the field.
template <class R>
std::vector<std::string> stored(std::span<const FieldSpec<R>> fields,
                                std::initializer_list<std::string_view> left_out = {}) {
  std::vector<std::string> out;
  for (const auto& f : fields) {
    if (f.column.empty() || std::find(left_out.begin(), left_out.end(), f.name) != left_out.end())
      continue;
    out.push_back(std::string(f.name) + ": " + std::string(f.json_type) + " in " +
                  std::string(f.column));
  }
  return out;
}

// The insert and update of a host bind the input where the host's columns stand.
TEST(RecordTypes, AHostInputIsTheHostsEditableFieldsInTheirOrder) {
  EXPECT_EQ(stored(host_input_fields()),
            stored(host_fields(), {"id", "sort_order", "created_at", "updated_at", "deleted_at"}));
}

// The key sync upserts bind the payload where the key record's columns stand.
TEST(RecordTypes, AKeyPayloadCarriesEveryColumnOfTheKeyRecord) {
  EXPECT_EQ(stored(cloud_ssh_key_payload_fields()), stored(ssh_key_fields()));
}

}  // namespace
}  // namespace tarvix::records
