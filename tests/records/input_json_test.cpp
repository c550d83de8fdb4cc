// HostInput, SshKeyInput and CloudSshKeyPayload: their readers and argument decoders.
#include <gtest/gtest.h>

#include "ipc/command_args.h"
#include "records/cloud_ssh_key_payload.h"
#include "records/host_input.h"
#include "records/json_text.h"
#include "records/ssh_key_input.h"

namespace tarvix::records {
namespace {

using json::Value;

// The marker "<absent>" is not valid JSON, so it can never be confused with a real argument text
// in these tables.
struct ArgCase {
  std::string data;      // the JSON text of "data"/"payload", or "<absent>"
  std::string expected;  // the reason after the "invalid args" prefix, or "" for success
};

// Decodes `key` of a call of `command` through the argument frame, as the commands do.
template <class T>
std::string decode(const std::string& command, const std::string& key, const std::string& data) {
  // Starting from an empty object keeps a missing key apart from a null one: "<absent>" gives {}
  // while the text "null" gives {"data":null}, and the tables expect different errors for the two.
  Value args = Value::object();
  if (data != "<absent>") args[key] = Value::parse(data);
  CommandArgs call(command, args);
  auto r = call.get<T>(key);
  // Success becomes the empty string, so one string comparison in the caller covers both accepted
  // and rejected input. The decoded value is dropped here and is checked by separate tests.
  if (r) return "";
  const std::string prefix = "invalid args `" + key + "` for command `" + command + "`: ";
  // With start position 0, rfind can only match at the very beginning, so a result of 0 means the
  // error starts with the prefix. EXPECT is used because the ASSERT macros return void and do not
  // compile in a function that returns a string.
  EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  return r.error().substr(prefix.size());
}

// A complete input that decodes without error. The cases below change it one edit at a time, so an
// expected error comes from the edit and not from the base text.
constexpr const char* kHostInput =
    R"({"group_id":"g","name":"n","hostname":"h","port":22,"username":"u","auth_type":"password",)"
    R"("key_path":null,"key_id":null,"require_biometrics":false,"tunnel_type":"none"})";

// Applies a flat patch to the base: each key is set or added, and the string "<remove>" deletes
// it. A null in the patch stores null instead of deleting. For example,
// {"group_id":"<remove>","groupId":"g"} amounts to renaming the key.
std::string host_input_with(const std::string& edit) {
  Value v = Value::parse(kHostInput);
  const Value patch = Value::parse(edit);
  for (const auto& [k, val] : patch.items()) {
    if (val == "<remove>") {
      v.erase(k);
    } else {
      v[k] = val;
    }
  }
  return v.dump();
}

// Port is held to the i32 range and not to real port numbers: 70000 passes, while 2147483648, one
// above the i32 maximum, fails. When several fields are missing, the error names the first in
// field order, so removing name and tunnel_type reports name. The two nullable keys may be left
// out of an object.
TEST(HostInputJson, ReaderTextsThroughTheArgumentFrame) {
  // The array form is positional, so nulls cannot be left out. In the last case one null is gone,
  // true slides into the eighth place, where key_id stands, and the type error comes up before the
  // length is judged.
  const ArgCase cases[] = {
      {kHostInput, ""},
      {"<absent>", "command create_host missing required key data"},
      {"null", "invalid type: null, expected struct HostInput"},
      {"7", "invalid type: integer `7`, expected struct HostInput"},
      {"false", "invalid type: boolean `false`, expected struct HostInput"},
      {R"("text")", R"(invalid type: string "text", expected struct HostInput)"},
      {host_input_with(R"({"tunnel_type":"<remove>"})"), "missing field `tunnel_type`"},
      {host_input_with(R"({"require_biometrics":"<remove>"})"),
       "missing field `require_biometrics`"},
      {host_input_with(R"({"require_biometrics":0})"),
       "invalid type: integer `0`, expected a boolean"},
      {host_input_with(R"({"port":70000})"), ""},
      {host_input_with(R"({"port":"22"})"), R"(invalid type: string "22", expected i32)"},
      {host_input_with(R"({"port":2147483648})"),
       "invalid value: integer `2147483648`, expected i32"},
      {host_input_with(R"({"port":22.5})"), "invalid type: floating point `22.5`, expected i32"},
      {host_input_with(R"({"group_id":"<remove>","groupId":"g"})"), "missing field `group_id`"},
      {host_input_with(R"({"name":"<remove>","tunnel_type":"<remove>"})"), "missing field `name`"},
      {host_input_with(R"({"key_path":"<remove>","key_id":"<remove>"})"), ""},
      {host_input_with(R"({"key_id":false})"), "invalid type: boolean `false`, expected a string"},
      // A whole Host is read as its input: the other keys are skipped unread.
      {host_input_with(R"({"id":5,"sort_order":"x","created_at":[],"updated_at":{},)"
                       R"("deleted_at":true})"),
       ""},
      {R"(["g","n","h",22,"u","key","/k",null,true,"cloudflare"])", ""},
      {R"(["g","n","h",22,"u","key","/k",null,true])",
       "invalid length 9, expected struct HostInput with 10 elements"},
      {R"(["g","n","h",22,"u","key","/k",null,true,"none",1])",
       "invalid length 11, expected fewer elements in array"},
      {R"(["g","n","h",22,"u","key",null,true,"none"])",
       "invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    // The input text is added to the message because all rows fail on this same line.
    EXPECT_EQ(decode<HostInput>("create_host", "data", c.data), c.expected) << c.data;
  }
}

TEST(HostInputJson, ReadsEveryField) {
  // key_path is null and key_id is set, so swapping these two neighbours would fail the
  // comparison. The port of -1 and the unknown tunnel type "x" show that the reader checks types,
  // not meaning.
  CommandArgs call("update_host",
                   Value::parse(R"({"data":["g","n","h",-1,"u","agent",null,"k",true,"x"]})"));
  auto r = call.get<HostInput>("data");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (HostInput{"g", "n", "h", -1, "u", "agent", std::nullopt, "k", true, "x"}));
  // Constructing the call with nullopt stands for a bytes payload. There is no object to look the
  // key up in, so the error differs from the one for a missing key.
  CommandArgs bytes("update_host", std::nullopt);
  EXPECT_EQ(bytes.get<HostInput>("data").error(),
            "invalid args `data` for command `update_host`: command update_host expected a value "
            "for key data but the IPC call used a bytes payload");
}

// Only the shape is checked: an empty private_key and a bare "-----BEGIN" both pass. name and
// private_key are required and may not be null, while the other two fields may be null or absent
// in an object. In the array form private_key is the third element.
TEST(SshKeyInputJson, ReaderTexts) {
  const ArgCase cases[] = {
      {R"({"name":"n","private_key":"-----BEGIN"})", ""},
      {R"({"name":"n","private_key":"","passphrase":null,"username":null})", ""},
      {R"({"name":"n","private_key":null})", "invalid type: null, expected a string"},
      {R"({"private_key":"k"})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `private_key`"},
      {R"({})", "missing field `name`"},
      {R"({"name":"n","private_key":"k","passphrase":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","private_key":"k","extra":{"x":1}})", ""},
      {R"(["n",null,"k",null])", ""},
      {R"(["n",null,"k"])", "invalid length 3, expected struct SshKeyInput with 4 elements"},
      {R"(["n",null,"k",null,null])", "invalid length 5, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct SshKeyInput with 4 elements"},
      {"null", "invalid type: null, expected struct SshKeyInput"},
      {"1.0", "invalid type: floating point `1.0`, expected struct SshKeyInput"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode<SshKeyInput>("create_ssh_key", "data", c.data), c.expected) << c.data;
  }
  // The table compares only error texts, so this call checks that the value lands in the right
  // field and that absent fields become nullopt.
  CommandArgs call("create_ssh_key",
                   Value::parse(R"({"data":{"name":"n","private_key":"secret"}})"));
  auto r = call.get<SshKeyInput>("data");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (SshKeyInput{"n", std::nullopt, "secret", std::nullopt}));
}

// Key order and the lack of spaces matter here: the round trip test compares the writer's output
// with this text byte for byte.
constexpr const char* kPayload =
    R"({"id":"k","name":"n","username":"u","encrypted_key_content":"ZW5j","encrypted_passphrase":null,)"
    R"("key_nonce":"bm9uY2U=","passphrase_nonce":null,"created_at":"c","updated_at":"u",)"
    R"("deleted_at":null})";

// Only id, name, created_at and updated_at are required in the object form. A wrong type is
// reported while the members are read, a missing field only afterwards: with id absent and
// created_at set to 1, the error is about the integer and not about id.
TEST(CloudSshKeyPayloadJson, ReaderTexts) {
  const ArgCase cases[] = {
      {kPayload, ""},
      {R"({"id":"k","name":"n","created_at":"c","updated_at":"u"})", ""},
      {R"({"id":"k","name":"n","created_at":"c","updated_at":"u","more":[1]})", ""},
      {R"({"Id":"k","name":"n","created_at":"c","updated_at":"u"})", "missing field `id`"},
      {R"({"id":"k","name":"n","createdAt":"c","updated_at":"u"})", "missing field `created_at`"},
      {R"({"id":"k","created_at":"c"})", "missing field `name`"},
      {R"({"id":"k","name":null,"created_at":"c","updated_at":"u"})",
       "invalid type: null, expected a string"},
      {R"({"id":"k","name":"n","username":5,"created_at":"c","updated_at":"u"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","created_at":1,"updated_at":"u"})",
       "invalid type: integer `1`, expected a string"},
      {R"(["k","n",null,null,null,null,null,"c","u",null])", ""},
      {R"(["k","n",null,null,null,null,null,"c","u"])",
       "invalid length 9, expected struct CloudSshKeyPayload with 10 elements"},
      {R"(["k","n",null,null,null,null,null,"c","u",null,null])",
       "invalid length 11, expected fewer elements in array"},
      {"<absent>", "command import_synced_key missing required key payload"},
      {"null", "invalid type: null, expected struct CloudSshKeyPayload"},
      {R"("k")", R"(invalid type: string "k", expected struct CloudSshKeyPayload)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode<CloudSshKeyPayload>("import_synced_key", "payload", c.data), c.expected)
        << c.data;
  }
}

TEST(CloudSshKeyPayloadJson, WritesAndReadsBackTheSameRecord) {
  auto read = read_cloud_ssh_key_payload_json(Value::parse(kPayload));
  ASSERT_TRUE(read) << read.error();
  // Comparing text as well as records catches a change in key order or spacing, which reading the
  // record back would not notice.
  EXPECT_EQ(to_json(*read), kPayload);
  auto again = read_cloud_ssh_key_payload_json(Value::parse(to_json(*read)));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *read);
  // The empty braces leave the optional fields unset. The writer must still emit all ten keys,
  // with null for the unset ones, and not drop them.
  CloudSshKeyPayload bare{"k", "n", {}, {}, {}, {}, {}, "c", "u", {}};
  EXPECT_EQ(to_json(bare),
            R"({"id":"k","name":"n","username":null,"encrypted_key_content":null,)"
            R"("encrypted_passphrase":null,"key_nonce":null,"passphrase_nonce":null,)"
            R"("created_at":"c","updated_at":"u","deleted_at":null})");
}

}  // namespace
}  // namespace tarvix::records
