// Host and Group: JSON forms, the reader's exact texts, list arguments and row decoding.
#include <gtest/gtest.h>

#include "db/pool.h"
#include "ipc/command_args.h"
#include "records/group.h"
#include "records/host.h"
#include "records/json_text.h"

namespace tarvix::records {
namespace {

using json::Value;

// Checks the JSON and database forms of Host and Group, mostly against one sample held twice: as a
// struct here and as text in kSampleHostJson. The two must be changed together. host_with alters
// the text and host_row alters a table row, each starting from the full sample, so a case shows
// the effect of its own edit alone. The tests go from writing to reading single objects, arrays
// and command arguments, and end with rows; errors are compared word for word.
Host sample_host() {
  Host h;
  h.id = "h1";
  h.group_id = "g1";
  h.name = "web";
  h.hostname = "example.org";
  h.port = 2222;
  h.username = "me";
  h.auth_type = "key";
  h.key_path = "/k";
  h.key_id = std::nullopt;
  h.require_biometrics = true;
  h.tunnel_type = "cloudflare";
  h.sort_order = 3;
  h.created_at = "2026-01-31T09:05:07.123Z";
  // deleted_at is not set and so stays empty, which the sample text shows as null.
  h.updated_at = "2026-01-31T09:05:08.000Z";
  return h;
}

// Compared byte for byte with the writer's output, so the order of the keys and the lack of spaces
// matter.
constexpr const char* kSampleHostJson =
    R"({"id":"h1","group_id":"g1","name":"web","hostname":"example.org","port":2222,)"
    R"("username":"me","auth_type":"key","key_path":"/k","key_id":null,)"
    R"("require_biometrics":true,"tunnel_type":"cloudflare","sort_order":3,)"
    R"("created_at":"2026-01-31T09:05:07.123Z","updated_at":"2026-01-31T09:05:08.000Z",)"
    R"("deleted_at":null})";

TEST(HostJson, WritesEveryFieldInDeclarationOrder) {
  EXPECT_EQ(to_json(sample_host()), kSampleHostJson);
  // write_host_json appends and does not clear the buffer, so the bracket must still be there
  // afterwards.
  std::string out = "[";
  write_host_json(sample_host(), out);
  EXPECT_EQ(out, std::string("[") + kSampleHostJson);
  EXPECT_EQ(to_json(std::vector<Host>{}), "[]");
  Group g{"g", "G", std::nullopt, -1, "c", "u", std::nullopt};
  EXPECT_EQ(to_json(g), R"({"id":"g","name":"G","parent_id":null,"sort_order":-1,"created_at":"c",)"
                        R"("updated_at":"u","deleted_at":null})");
}

TEST(HostJson, ReadsBackWhatItWrites) {
  // The same text is what the writer must produce, so the two tests together cover the whole round
  // trip.
  auto back = read_host_json(Value::parse(kSampleHostJson));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sample_host());
}

struct ReadCase {
  const char* json;
  const char* expected;  // the reason text, or "" when the read succeeds
};

// A Host object with every field; `edit` is merged over it (null values remove keys).
std::string host_with(const char* edit) {
  Value v = Value::parse(kSampleHostJson);
  Value patch = Value::parse(edit);
  for (auto& [k, val] : patch.items()) {
    // Only the text `<remove>` erases a key. A null in `edit` is stored as null, so a field that
    // is null and one that is absent can be tested apart.
    if (val.is_string() && val.get<std::string>() == "<remove>") {
      v.erase(k);
    } else {
      v[k] = val;
    }
  }
  return v.dump();
}

// Values that are present are checked before missing fields are looked for: with `name` gone and
// `port` a string, the port is reported. Of several missing fields the first declared is named, so
// {} gives `id`. Unknown keys are skipped, and the optional fields may be absent.
TEST(HostJson, ReaderTexts) {
  // Port only has to be a whole number from -2147483648 to 2147483647, so 70000 passes and
  // 3000000000 is an invalid value. 22.0 is refused as a floating point even though it is whole.
  // 18446744073709551616 is 2^64, too large for a 64-bit integer, so it is parsed as a floating
  // point and fails by type, not by range.
  const std::pair<std::string, std::string> cases[] = {
      {"null", "invalid type: null, expected struct Host"},
      {"true", "invalid type: boolean `true`, expected struct Host"},
      {"5", "invalid type: integer `5`, expected struct Host"},
      {"-5", "invalid type: integer `-5`, expected struct Host"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Host"},
      {R"("x\"y")", R"(invalid type: string "x\"y", expected struct Host)"},
      {"{}", "missing field `id`"},
      {host_with(R"({"color":{"deep":[1,2]},"groupId":"x"})"), ""},
      {host_with(R"({"deleted_at":"<remove>","key_path":"<remove>"})"), ""},
      {host_with(R"({"deleted_at":null})"), ""},
      {host_with(R"({"name":"<remove>","port":"<remove>"})"), "missing field `name`"},
      {host_with(R"({"name":"<remove>","port":"22"})"),
       R"(invalid type: string "22", expected i32)"},
      {host_with(R"({"port":22.0})"), "invalid type: floating point `22.0`, expected i32"},
      {host_with(R"({"port":1e3})"), "invalid type: floating point `1000.0`, expected i32"},
      {host_with(R"({"port":3000000000})"), "invalid value: integer `3000000000`, expected i32"},
      {host_with(R"({"port":-2147483649})"), "invalid value: integer `-2147483649`, expected i32"},
      {host_with(R"({"port":18446744073709551616})"),
       "invalid type: floating point `18446744073709552000.0`, expected i32"},
      {host_with(R"({"port":70000})"), ""},
      {host_with(R"({"port":-2147483648})"), ""},
      {host_with(R"({"require_biometrics":1})"), "invalid type: integer `1`, expected a boolean"},
      {host_with(R"({"name":null})"), "invalid type: null, expected a string"},
      {host_with(R"({"key_id":5})"), "invalid type: integer `5`, expected a string"},
      {host_with(R"({"auth_type":"anything"})"), ""},
      // Of several wrong values the key that sorts first is reported.
      {host_with(R"({"username":5,"auth_type":6})"),
       "invalid type: integer `6`, expected a string"},
      {host_with(R"({"tunnel_type":[],"created_at":{}})"), "invalid type: map, expected a string"},
      {host_with(R"({"tunnel_type":[]})"), "invalid type: sequence, expected a string"},
      // Keys are compared byte for byte.
      {host_with(R"({"Name":"x","name":"<remove>"})"), "missing field `name`"},
  };
  for (const auto& [input, expected] : cases) {
    auto r = read_host_json(Value::parse(input));
    // A successful read counts as an empty text, so rows expecting "" must succeed.
    EXPECT_EQ(r ? std::string() : r.error(), expected) << input;
  }
}

TEST(HostJson, TheLastOfDuplicateKeysWins) {
  std::string earlier_wrong = kSampleHostJson;
  // Position 1 is just after the opening brace, so the bad port comes before the good one and is
  // dropped in parsing without being checked.
  earlier_wrong.insert(1, R"("port":"bad",)");
  auto r = read_host_json(Value::parse(earlier_wrong));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->port, 2222);
  std::string later_wrong = kSampleHostJson;
  // Just before the closing brace, so this time the bad port is the last one and the one the
  // reader sees.
  later_wrong.insert(later_wrong.size() - 1, R"(,"port":"bad")");
  auto r2 = read_host_json(Value::parse(later_wrong));
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), R"(invalid type: string "bad", expected i32)");
}

TEST(HostJson, ArrayForms) {
  // A host may also come as an array, its values in declaration order without names.
  const Value full = Value::parse(
      R"(["h1","g1","web","example.org",2222,"me","key","/k",null,true,"cloudflare",3,)"
      R"("2026-01-31T09:05:07.123Z","2026-01-31T09:05:08.000Z",null])");
  auto r15 = read_host_json(full);
  ASSERT_TRUE(r15) << r15.error();
  EXPECT_EQ(*r15, sample_host());
  Value v14 = full;
  // Element 14 is deleted_at, the last and optional, so 14 elements are still enough.
  v14.erase(14);
  auto r14 = read_host_json(v14);
  ASSERT_TRUE(r14) << r14.error();
  EXPECT_FALSE(r14->deleted_at);
  Value v13 = v14;
  // Now updated_at is gone too, and that one is required. The message gives the length found and
  // still names 15.
  v13.erase(13);
  EXPECT_EQ(read_host_json(v13).error(),
            "invalid length 13, expected struct Host with 15 elements");
  Value v16 = full;
  v16.push_back("extra");
  EXPECT_EQ(read_host_json(v16).error(), "invalid length 16, expected fewer elements in array");
  Value wrong = full;
  // Element 9 is require_biometrics; 0 is not taken for false.
  wrong[9] = 0;
  EXPECT_EQ(read_host_json(wrong).error(), "invalid type: integer `0`, expected a boolean");
  // With 14 elements the length passes, but position 8, where key_id is due, now holds the `true`
  // of require_biometrics, so the shift is noticed by type.
  Value optional_missing = full;
  optional_missing.erase(8);  // key_id left out: the elements shift
  EXPECT_EQ(read_host_json(optional_missing).error(),
            "invalid type: boolean `true`, expected a string");
  // The same rule for a group: six of seven elements are enough because only deleted_at is left
  // out, and five are not.
  EXPECT_EQ(read_group_json(Value::parse(R"(["g","G",null,0,"c","u"])"))->id, "g");
  EXPECT_EQ(read_group_json(Value::parse(R"(["g","G",null,0,"c"])")).error(),
            "invalid length 5, expected struct Group with 7 elements");
  EXPECT_EQ(read_group_json(Value::array()).error(),
            "invalid length 0, expected struct Group with 7 elements");
}

// Reads whole lists through CommandArgs, which puts the argument and the command in front of the
// reader's own reason.
TEST(HostJson, ListArguments) {
  const std::string host = host_with("{}");
  const std::string host_no_hostname = host_with(R"({"hostname":"<remove>"})");
  struct Case {
    std::string command;
    std::string args;
    std::string expected;
  };
  // One bad element fails the whole list, and the text does not say which it was. The same host
  // twice is accepted, as decoding does not compare the elements. A null is refused and not read
  // as an empty list, and an absent key has a text of its own.
  const Case cases[] = {
      {"upsert_local_hosts", "{\"hosts\":[" + host + "," + host + "]}", ""},
      {"upsert_local_hosts", R"({"hosts":[]})", ""},
      {"upsert_local_hosts", "{\"hosts\":[" + host + "," + host_no_hostname + "]}",
       "invalid args `hosts` for command `upsert_local_hosts`: missing field `hostname`"},
      {"prepare_hosts_for_sync", "{\"hosts\":[" + host + ",7]}",
       "invalid args `hosts` for command `prepare_hosts_for_sync`: invalid type: integer `7`, "
       "expected struct Host"},
      {"upsert_local_hosts", R"({"hosts":{}})",
       "invalid args `hosts` for command `upsert_local_hosts`: invalid type: map, expected a "
       "sequence"},
      {"upsert_local_hosts", R"({"hosts":null})",
       "invalid args `hosts` for command `upsert_local_hosts`: invalid type: null, expected a "
       "sequence"},
      {"upsert_local_hosts", R"({})",
       "invalid args `hosts` for command `upsert_local_hosts`: command upsert_local_hosts "
       "missing required key hosts"},
  };
  for (const auto& c : cases) {
    CommandArgs args(c.command, Value::parse(c.args));
    auto r = args.get<std::vector<Host>>("hosts");
    EXPECT_EQ(r ? std::string() : r.error(), c.expected) << c.args;
  }
  // Groups take the same path and give the same texts, with only the names changed.
  CommandArgs groups_object("upsert_local_groups", Value::parse(R"({"groups":{}})"));
  EXPECT_EQ(groups_object.get<std::vector<Group>>("groups").error(),
            "invalid args `groups` for command `upsert_local_groups`: invalid type: map, "
            "expected a sequence");
  CommandArgs groups_missing("upsert_local_groups", Value::object());
  EXPECT_EQ(groups_missing.get<std::vector<Group>>("groups").error(),
            "invalid args `groups` for command `upsert_local_groups`: command upsert_local_groups "
            "missing required key groups");
  // No JSON value at all stands for a call that carried raw bytes, and has its own message.
  CommandArgs bytes("upsert_local_groups", std::nullopt);
  EXPECT_EQ(bytes.get<std::vector<Group>>("groups").error(),
            "invalid args `groups` for command `upsert_local_groups`: command upsert_local_groups "
            "expected a value for key groups but the IPC call used a bytes payload");
  // The array and the object form may be mixed within one list; the second group leaves out both
  // optional fields.
  CommandArgs ok("upsert_local_groups",
                 Value::parse(R"({"groups":[["a","A",null,0,"c","u"],{"id":"b","name":"B",)"
                              R"("sort_order":1,"created_at":"c","updated_at":"u"}]})"));
  auto list = ok.get<std::vector<Group>>("groups");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "a");
  EXPECT_EQ((*list)[1].sort_order, 1);
}

// A full `hosts` row with one column changed or dropped.
db::Row host_row(const std::string& column = "", std::optional<db::StoredValue> value = {}) {
  // sort_order stands before require_biometrics here but after it in the record, so decoding by
  // position would mix them up.
  const std::pair<const char*, db::StoredValue> columns[] = {
      {"id", std::string("h1")},
      {"group_id", std::string("g1")},
      {"name", std::string("web")},
      {"hostname", std::string("example.org")},
      {"port", std::int64_t{2222}},
      {"username", std::string("me")},
      {"auth_type", std::string("key")},
      {"key_path", std::string("/k")},
      {"key_id", nullptr},
      {"sort_order", std::int64_t{3}},
      {"require_biometrics", std::int64_t{2}},
      {"tunnel_type", std::string("cloudflare")},
      {"created_at", std::string("2026-01-31T09:05:07.123Z")},
      {"updated_at", std::string("2026-01-31T09:05:08.000Z")},
      {"deleted_at", nullptr},
  };
  db::Row row;
  for (const auto& [name, v] : columns) {
    // The default name, an empty text, matches no column, so host_row() gives the full row.
    if (name == column) {
      // Without a value the column is left out altogether, which differs from a column that holds
      // a null.
      if (value) row.add(name, *value);
    } else {
      row.add(name, v);
    }
  }
  return row;
}

TEST(HostRow, DecodesByColumnNameWithTheDatabaseLayerTexts) {
  auto h = decode_host_row(host_row());
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(*h, sample_host()) << "require_biometrics 2 reads as true";
  // 4294967296 is 2^32, one more than 32 bits can hold; cutting it down to 32 bits would give port
  // 0 without an error.
  EXPECT_EQ(decode_host_row(host_row("port", std::int64_t{4294967296})).error(),
            "error occurred while decoding column \"port\": out of range integral type conversion "
            "attempted");
  // A column that is absent from the row is an error and does not become an empty value.
  EXPECT_EQ(decode_host_row(host_row("tunnel_type")).error(),
            "no column found for name: tunnel_type");
  // An integer in a text column is refused, not turned into "1".
  EXPECT_EQ(decode_host_row(host_row("name", std::int64_t{1})).error(),
            "error occurred while decoding column \"name\": mismatched types; type `String` (as "
            "SQL type `TEXT`) is not compatible with SQL type `INTEGER`");
  // Fields are read in declaration order: the earlier broken column is reported.
  db::Row two = host_row("hostname", 1.5);
  EXPECT_NE(decode_host_row(two).error().find("\"hostname\""), std::string::npos);
}

}  // namespace
}  // namespace tarvix::records
