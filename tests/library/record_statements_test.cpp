// The statements that store whole records, made from the records' field tables: each one
// word for word the text the library has always run.
#include "library/record_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "records/cloud_ssh_key_payload.h"
#include "records/group.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/ssh_key.h"

namespace tarvix::library {
namespace {

// Compares the SQL that the host, group and key statement tables hold with full literal texts,
// then checks that the values bound to a statement match its placeholders in number and, for
// hosts, in order. A statement pairs its sql with a bound part whose params turns a record into a
// list of values. Values meet placeholders by position alone, so both sides must follow one column
// order. NOW is a macro so that the compiler can join it with the literals around it.
#define NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"

struct StatementCase {
  const char* what;
  // Refers to the statement's own string without copying it, so the statement has to outlive the
  // case.
  const std::string& made;
  const char* expected;
};

TEST(RecordStatements, AreTheLibrarysTextsWordForWord) {
  const auto& hosts = host_statements();
  const auto& groups = group_statements();
  const auto& keys = key_statements();
  // Inserts take both times from SQLite's clock and return the stored row, while upserts and guest
  // copies bind the times of the record. The upserts leave created_at out of their SET list, so an
  // existing row keeps its first creation time. Guest copies use OR IGNORE, which passes over an
  // id that is already there but still reports a broken foreign key, and they write NULL for
  // deleted_at because live rows are what they store.
  const StatementCase cases[] = {
      {"insert a host", hosts.insert.sql,
       "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, key_path, "
       "key_id, require_biometrics, tunnel_type, sort_order, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " NOW ", " NOW ", NULL)\n"
       "RETURNING *"},
      {"update a host", hosts.update.sql,
       "UPDATE hosts SET name = ?, hostname = ?, port = ?, username = ?, auth_type = ?, "
       "key_path = ?, key_id = ?, require_biometrics = ?, tunnel_type = ?, "
       "updated_at = " NOW " WHERE id = ?"},
      {"upsert a host", hosts.upsert.sql,
       "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, key_path, "
       "key_id, require_biometrics, tunnel_type, sort_order, created_at, updated_at, deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
       "ON CONFLICT(id) DO UPDATE SET\n"
       "group_id = excluded.group_id,\n"
       "name = excluded.name,\n"
       "hostname = excluded.hostname,\n"
       "port = excluded.port,\n"
       "username = excluded.username,\n"
       "auth_type = excluded.auth_type,\n"
       "key_path = excluded.key_path,\n"
       "key_id = excluded.key_id,\n"
       "require_biometrics = excluded.require_biometrics,\n"
       "tunnel_type = excluded.tunnel_type,\n"
       "sort_order = excluded.sort_order,\n"
       "updated_at = excluded.updated_at,\n"
       "deleted_at = excluded.deleted_at"},
      {"copy a guest host", hosts.copy_from_guest.sql,
       "INSERT OR IGNORE INTO hosts (id, group_id, name, hostname, port, username, auth_type, "
       "key_path, key_id, require_biometrics, tunnel_type, sort_order, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"},
      {"insert a group", groups.insert.sql,
       "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, " NOW ", " NOW ", NULL)\n"
       "RETURNING *"},
      {"upsert a group", groups.upsert.sql,
       "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at, deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?, ?)\n"
       "ON CONFLICT(id) DO UPDATE SET\n"
       "name = excluded.name,\n"
       "parent_id = excluded.parent_id,\n"
       "sort_order = excluded.sort_order,\n"
       "updated_at = excluded.updated_at,\n"
       "deleted_at = excluded.deleted_at"},
      {"copy a guest group", groups.copy_from_guest.sql,
       "INSERT OR IGNORE INTO groups (id, name, parent_id, sort_order, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?, NULL)"},
      {"insert a key", keys.insert.sql,
       "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, deleted_at)\n"
       "VALUES (?, ?, ?, " NOW ", " NOW ", NULL)\n"
       "RETURNING *"},
      {"update a key", keys.update.sql,
       "UPDATE ssh_keys SET name = ?, username = ?, "
       "updated_at = " NOW " WHERE id = ?"},
      {"upsert a key tombstone", keys.upsert_tombstone.sql,
       "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, ?)\n"
       "ON CONFLICT(id) DO UPDATE SET\n"
       "name = excluded.name,\n"
       "username = excluded.username,\n"
       "updated_at = excluded.updated_at,\n"
       "deleted_at = excluded.deleted_at"},
      {"upsert a live key", keys.upsert_live.sql,
       "INSERT INTO ssh_keys (id, name, username, created_at, updated_at, "
       "deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, NULL)\n"
       "ON CONFLICT(id) DO UPDATE SET\n"
       "name = excluded.name,\n"
       "username = excluded.username,\n"
       "updated_at = excluded.updated_at,\n"
       "deleted_at = NULL"},
      {"copy a guest key", keys.copy_from_guest.sql,
       "INSERT OR IGNORE INTO ssh_keys (id, name, username, created_at, updated_at, deleted_at)\n"
       "VALUES (?, ?, ?, ?, ?, NULL)"},
  };
  // made is a std::string, so this compares the characters and not two pointers.
  for (const auto& c : cases) EXPECT_EQ(c.made, c.expected) << c.what;
}

// Every placeholder of a statement gets a value: the bound columns plus the ids and sort
// orders that the library binds itself.
TEST(RecordStatements, BindOneValueAPlaceholder) {
  // Counts each question mark, even inside quoted SQL text; the count holds because the quoted
  // time format contains none.
  const auto placeholders = [](const std::string& sql) {
    return static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
  };
  const auto& hosts = host_statements();
  const auto& groups = group_statements();
  const auto& keys = key_statements();
  // Inserting a host has 12 placeholders: 10 values from HostInput plus its id and sort_order.
  // Updating one has 10: 9 values plus the id in the WHERE. The upserts and guest copies add
  // nothing, since their records carry all their columns. Empty records are enough here, because a
  // field without a value still takes its place in the list. The pairs hold references to the sql
  // texts, so a failure can print the statement without a copy being made.
  const std::pair<const std::string&, std::size_t> cases[] = {
      {hosts.insert.sql, hosts.insert.bound.params(records::HostInput{}).size() + 2},
      {hosts.update.sql, hosts.update.bound.params(records::HostInput{}).size() + 1},
      {hosts.upsert.sql, hosts.upsert.bound.params(records::Host{}).size()},
      {hosts.copy_from_guest.sql, hosts.copy_from_guest.bound.params(records::Host{}).size()},
      {groups.insert.sql, groups.insert.bound.params(records::Group{}).size()},
      {groups.upsert.sql, groups.upsert.bound.params(records::Group{}).size()},
      {groups.copy_from_guest.sql, groups.copy_from_guest.bound.params(records::Group{}).size()},
      {keys.insert.sql, keys.insert.bound.params(records::SshKey{}).size()},
      {keys.update.sql, keys.update.bound.params(records::SshKey{}).size() + 1},
      {keys.upsert_tombstone.sql,
       keys.upsert_tombstone.bound.params(records::CloudSshKeyPayload{}).size()},
      {keys.upsert_live.sql, keys.upsert_live.bound.params(records::CloudSshKeyPayload{}).size()},
      {keys.copy_from_guest.sql, keys.copy_from_guest.bound.params(records::SshKey{}).size()},
  };
  for (const auto& [sql, bound] : cases) EXPECT_EQ(placeholders(sql), bound) << sql;
}

// A host's values bound in the order of its columns, each by the rule of its type.
TEST(RecordStatements, BindAHostsFieldsInColumnOrder) {
  // Nearly all the values differ from one another, so two swapped columns would show. key_path is
  // left without a value to check how that is bound, and deleted_at is set so that the guest copy
  // has something to leave out.
  const records::Host h{.id = "h1",
                        .group_id = "g1",
                        .name = "web",
                        .hostname = "example.org",
                        .port = 2222,
                        .username = "root",
                        .auth_type = "key",
                        .key_path = std::nullopt,
                        .key_id = "k1",
                        .require_biometrics = true,
                        .tunnel_type = "cloudflare",
                        .sort_order = 3,
                        .created_at = "c",
                        .updated_at = "u",
                        .deleted_at = "d"};
  // Fifteen values for the fifteen columns of the upsert. The empty key_path is bound as null in
  // eighth place; if it were skipped, key_id and the values after it would each land one column
  // too early.
  const std::vector<db::Param> expected = {
      db::param("h1"), db::param("g1"),   db::param("web"),        db::param("example.org"),
      db::param(2222), db::param("root"), db::param("key"),        db::param(nullptr),
      db::param("k1"), db::param(true),   db::param("cloudflare"), db::param(3),
      db::param("c"),  db::param("u"),    db::param("d")};
  EXPECT_EQ(host_statements().upsert.bound.params(h), expected);
  // The guest copy binds fourteen values: deleted_at is the last column and its statement writes
  // NULL there itself, so the d of this record must not be bound.
  const std::vector<db::Param> without_deletion(expected.begin(), expected.end() - 1);
  EXPECT_EQ(host_statements().copy_from_guest.bound.params(h), without_deletion);
}

}  // namespace
}  // namespace tarvix::library
