// The statements that store whole records of hosts, groups and keys. Their column and
// parameter lists come from the records' field tables, so a field added to a record
// reaches every one of them; each statement is made once.
#pragma once

#include <string>

#include "library/columns.h"
#include "records/cloud_ssh_key_payload.h"
#include "records/group.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/ssh_key.h"

namespace tarvix::library {

template <class R>
struct RecordStatement {
  std::string sql;
  // The columns whose values fill the placeholders, in their order (the comment of each
  // statement names the values bound before or after them).
  Columns<R> bound;
};

struct HostStatements {
  // A new live host: binds its new id, `bound` from the input, then its sort order.
  RecordStatement<records::HostInput> insert;
  // The input's fields but the group: binds `bound`, then the host's id.
  RecordStatement<records::HostInput> update;
  // A whole host from sync: on conflict every column but `id` and `created_at` takes the
  // received value.
  RecordStatement<records::Host> upsert;
  // A live guest host, unless its id is taken: `deleted_at` stays NULL.
  RecordStatement<records::Host> copy_from_guest;
};
const HostStatements& host_statements();

struct GroupStatements {
  // A new live group: binds id, name, parent and sort order.
  RecordStatement<records::Group> insert;
  // A whole group from sync, as HostStatements::upsert.
  RecordStatement<records::Group> upsert;
  // A live guest group, unless its id is taken.
  RecordStatement<records::Group> copy_from_guest;
};
const GroupStatements& group_statements();

struct KeyStatements {
  // A new live key record: binds id, name and user name.
  RecordStatement<records::SshKey> insert;
  // The name and user name: binds `bound`, then the key's id.
  RecordStatement<records::SshKey> update;
  // A synced key's deletion: on conflict every column but `id` and `created_at` takes the
  // payload's value.
  RecordStatement<records::CloudSshKeyPayload> upsert_tombstone;
  // A synced live key: as the tombstone, with `deleted_at` NULL.
  RecordStatement<records::CloudSshKeyPayload> upsert_live;
  // A live guest key record, unless its id is taken.
  RecordStatement<records::SshKey> copy_from_guest;
};
const KeyStatements& key_statements();

}  // namespace tarvix::library
