/*
 * Builds the SQL that inserts, updates, upserts and copies host, group and key rows, and pairs
 * each text with the columns whose values a caller binds. Templates cover the shapes the tables
 * share, and the make functions add the rest. Names and placeholders come from the same field
 * list, so literals written by hand must stand exactly where the omitted columns would.
 */
#include "library/record_statements.h"

#include "db/sql_now.h"

namespace tarvix::library {

namespace {

using records::CloudSshKeyPayload;
using records::Group;
using records::Host;
using records::HostInput;
using records::SshKey;

// "INSERT INTO {table} ({columns})\nVALUES ({values})\nON CONFLICT(id) DO UPDATE SET\n"
// and each of `changed` taking the inserted value.
template <class R>
std::string upsert(std::string_view table, const Columns<R>& columns, const std::string& values,
                   const Columns<R>& changed) {
  // The callers below leave `id` and `created_at` out of `changed`, so a row that already exists
  // keeps its own creation time.
  return "INSERT INTO " + std::string(table) + " (" + columns.names() + ")\nVALUES (" + values +
         ")\nON CONFLICT(id) DO UPDATE SET\n" + changed.excluded_assignments();
}

// "INSERT OR IGNORE INTO {table} ({columns})\nVALUES (?, …, NULL)": every column bound but
// the last, `deleted_at`.
template <class R>
RecordStatement<R> copy_live(std::string_view table,
                             std::span<const records::FieldSpec<R>> fields) {
  const Columns<R> all(fields);
  // The literal NULL stands in for `deleted_at`, which therefore has to be the last field of the
  // table; otherwise the values would shift against the names.
  const Columns<R> live(fields, {"deleted_at"});
  return {"INSERT OR IGNORE INTO " + std::string(table) + " (" + all.names() + ")\nVALUES (" +
              live.placeholders() + ", NULL)",
          live};
}

// "INSERT INTO {table} ({columns})\nVALUES (?, …, now, now, NULL)\nRETURNING *": the three
// time stamps, the table's last columns, made by SQL.
template <class R>
RecordStatement<R> insert_new(std::string_view table,
                              std::span<const records::FieldSpec<R>> fields) {
  const Columns<R> all(fields);
  const Columns<R> given(fields, {"created_at", "updated_at", "deleted_at"});
  return {"INSERT INTO " + std::string(table) + " (" + all.names() + ")\nVALUES (" +
              given.placeholders() + ", " TARVIX_SQL_NOW ", " TARVIX_SQL_NOW ", NULL)\nRETURNING *",
          given};
}

HostStatements make_host_statements() {
  const auto fields = records::host_fields();
  const Columns<Host> all(fields);
  const Columns<HostInput> input(records::host_input_fields());
  // Without `group_id`, saving a host's fields cannot move it to another group.
  const Columns<HostInput> editable(records::host_input_fields(), {"group_id"});
  // Members are filled by position, and `insert` and `update` share a type, so swapping them would
  // still compile.
  return {
      {"INSERT INTO hosts (id, " + input.names() +
           ", sort_order, created_at, updated_at, deleted_at)\nVALUES (?, " + input.placeholders() +
           ", ?, " TARVIX_SQL_NOW ", " TARVIX_SQL_NOW ", NULL)\nRETURNING *",
       input},
      {"UPDATE hosts SET " + editable.assignments() +
           ", updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
       editable},
      {upsert("hosts", all, all.placeholders(), Columns<Host>(fields, {"id", "created_at"})), all},
      copy_live("hosts", fields),
  };
}

GroupStatements make_group_statements() {
  const auto fields = records::group_fields();
  const Columns<Group> all(fields);
  return {
      insert_new("groups", fields),
      {upsert("groups", all, all.placeholders(), Columns<Group>(fields, {"id", "created_at"})),
       all},
      copy_live("groups", fields),
  };
}

KeyStatements make_key_statements() {
  const auto fields = records::ssh_key_fields();
  const auto payload = records::cloud_ssh_key_payload_fields();
  const Columns<CloudSshKeyPayload> all(payload);
  const Columns<CloudSshKeyPayload> live(payload, {"deleted_at"});
  const Columns<SshKey> editable(fields, {"id", "created_at", "updated_at", "deleted_at"});
  // The two synced upserts share a type as well, so their order matters. The live one does not
  // bind `deleted_at`: it inserts NULL and also assigns NULL on conflict, which revives a key
  // whose row was marked deleted.
  return {
      insert_new("ssh_keys", fields),
      {"UPDATE ssh_keys SET " + editable.assignments() +
           ", updated_at = " TARVIX_SQL_NOW " WHERE id = ?",
       editable},
      {upsert("ssh_keys", all, all.placeholders(),
              Columns<CloudSshKeyPayload>(payload, {"id", "created_at"})),
       all},
      {upsert("ssh_keys", all, live.placeholders() + ", NULL",
              Columns<CloudSshKeyPayload>(payload, {"id", "created_at", "deleted_at"})) +
           ",\ndeleted_at = NULL",
       live},
      copy_live("ssh_keys", fields),
  };
}

}  // namespace

// The local static is built once even if several threads make the first call, and the reference
// stays valid until the program exits.
const HostStatements& host_statements() {
  static const HostStatements statements = make_host_statements();
  return statements;
}

const GroupStatements& group_statements() {
  static const GroupStatements statements = make_group_statements();
  return statements;
}

const KeyStatements& key_statements() {
  static const KeyStatements statements = make_key_statements();
  return statements;
}

}  // namespace tarvix::library
