// The JSON writer: text escapes, nested records and lists, text that is not UTF-8.
#include <gtest/gtest.h>

#include "db/pool.h"
#include "json/write.h"
#include "records/group_tree_node.h"
#include "records/json_text.h"
#include "records/local_data.h"
#include "records/ssh_key.h"
#include "support/backend_harness.h"

namespace tarvix::records {
namespace {

TEST(JsonWriter, EscapesTextAndKeepsUnicode) {
  // The explicit length 5 keeps the text after the embedded NUL, where a plain literal would end.
  // The literals around "b" are split because b is a hex digit and would be taken into the escape
  // before it. Control characters below 0x20 are escaped, while 0x7f and "/" pass through
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b\\c\nd\x01", R"("a\"b\\c\nd\u0001")"},
      {"\b\t\f\r\x1f\x7f", "\"\\b\\t\\f\\r\\u001f\x7f\""},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"Привет 😀", "\"Привет 😀\""},
      {"/<>&'", R"("/<>&'")"},
      {"", R"("")"},
      // Bytes that are not valid UTF-8 become U+FFFD, one per bad byte.
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut-off sequence
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(json::quote(text), expected);
}

TEST(JsonWriter, TextFromARowThatIsNotUtf8StillGivesValidJson) {
  // The name holds two bad bytes in a row and must give two replacement characters. The username
  // ends in a lead byte with nothing after it and gives one.
  SshKey key{"k", "bad \xff\xfe name", "user\xc3", "c", "u", std::nullopt};
  std::string out;
  write_ssh_key_json(key, out);
  auto parsed = json::Value::parse(out);  // throws on invalid UTF-8
  EXPECT_EQ(parsed["name"], "bad \xEF\xBF\xBD\xEF\xBF\xBD name");
  EXPECT_EQ(parsed["username"], "user\xEF\xBF\xBD");
}

TEST(JsonWriter, InvalidUtf8StoredInARowIsWrittenAsReplacementCharacters) {
  // Declared before the pool, so it is destroyed after it and the directory outlives the pool that
  // uses its file.
  tarvix::testing::TempDir dir;
  db::ConnectOptions connect;
  connect.file = dir.path() / "t.db";
  auto pool = db::open_pool(connect, {});
  ASSERT_TRUE(pool);
  ASSERT_TRUE((*pool)->execute(
      "CREATE TABLE ssh_keys (id TEXT, name TEXT, username TEXT, created_at TEXT, updated_at "
      "TEXT, deleted_at TEXT)"));
  // SQLite does not validate UTF-8 when casting a blob to TEXT, so the bytes 41 ff 42 are stored
  // as they are: "A", one invalid byte, "B". A string literal in the statement could not express
  // this as plainly.
  ASSERT_TRUE((*pool)->execute(
      "INSERT INTO ssh_keys VALUES ('k', CAST(x'41ff42' AS TEXT), NULL, 'c', 'u', NULL)"));
  auto row = (*pool)->fetch_one("SELECT * FROM ssh_keys");
  ASSERT_TRUE(row);
  auto key = decode_ssh_key_row(*row);
  ASSERT_TRUE(key) << key.error();
  // Wrapping the key in a vector sends it through the list writer, so the replacement is checked
  // there as well as in the single record writer above.
  auto parsed = json::Value::parse(to_json(std::vector<SshKey>{*key}));
  EXPECT_EQ(parsed[0]["name"],
            "A\xEF\xBF\xBD"
            "B");
}

// Everything but the id and parent is fixed, so the expected JSON can be spelled out by hand: id
// "a" gives the name "G a" and sort_order 0.
Group group(const std::string& id, std::optional<std::string> parent = {}) {
  return Group{id, "G " + id, std::move(parent), 0, "c", "u", std::nullopt};
}

TEST(JsonWriter, GroupTreeAndLocalData) {
  std::string empty;
  write_group_tree_json({}, empty);
  EXPECT_EQ(empty, "[]");

  // Port, tunnel_type, require_biometrics and sort_order are left unset on purpose. The expected
  // text below therefore also pins their defaults: 22, "none", false and 0.
  Host host;
  host.id = "h";
  host.group_id = "b";
  host.name = "n";
  host.hostname = "x";
  host.username = "u";
  host.auth_type = "agent";
  host.created_at = "c";
  host.updated_at = "u";
  // The tree is a with child b, which holds the host, followed by z as a second root. The leaf is
  // built first because it is copied into its parent.
  GroupTreeNode leaf{group("b", "a"), {}, {host}};
  std::vector<GroupTreeNode> tree{GroupTreeNode{group("a"), {leaf}, {}},
                                  GroupTreeNode{group("z"), {}, {}}};
  std::string out;
  write_group_tree_json(tree, out);
  const std::string g_a =
      R"({"id":"a","name":"G a","parent_id":null,"sort_order":0,"created_at":"c","updated_at":"u","deleted_at":null})";
  const std::string g_b =
      R"({"id":"b","name":"G b","parent_id":"a","sort_order":0,"created_at":"c","updated_at":"u","deleted_at":null})";
  const std::string g_z =
      R"({"id":"z","name":"G z","parent_id":null,"sort_order":0,"created_at":"c","updated_at":"u","deleted_at":null})";
  const std::string h =
      R"({"id":"h","group_id":"b","name":"n","hostname":"x","port":22,"username":"u",)"
      R"("auth_type":"agent","key_path":null,"key_id":null,"require_biometrics":false,)"
      R"("tunnel_type":"none","sort_order":0,"created_at":"c","updated_at":"u","deleted_at":null})";
  // Members come in the order group, children, hosts at every level, and empty lists are written
  // as [] and not left out.
  EXPECT_EQ(out, "[{\"group\":" + g_a + ",\"children\":[{\"group\":" + g_b +
                     ",\"children\":[],\"hosts\":[" + h + "]}],\"hosts\":[]},{\"group\":" + g_z +
                     ",\"children\":[],\"hosts\":[]}]");

  EXPECT_EQ(write_local_data_json({}), R"({"groups":[],"hosts":[],"ssh_keys":[]})");
  // The host names group "b", which is not in this bundle: the writer emits the three lists as
  // given and does not match them up. The key's deleted_at is set here, so the non-null form is
  // covered too.
  LocalData data{{group("a")}, {host}, {SshKey{"k", "K", "me", "c", "u", "d"}}};
  EXPECT_EQ(write_local_data_json(data),
            "{\"groups\":[" + g_a + "],\"hosts\":[" + h +
                R"(],"ssh_keys":[{"id":"k","name":"K","username":"me","created_at":"c",)"
                R"("updated_at":"u","deleted_at":"d"}]})");
}

}  // namespace
}  // namespace tarvix::records
