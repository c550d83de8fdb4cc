// The whole local library as sync sees it: every row, live or soft-deleted, read and
// written as given.
#pragma once

#include "db/pool.h"
#include "records/group.h"
#include "records/host.h"
#include "records/local_data.h"

namespace tarvix::library {

// Every group, host and key row, in three reads.
Result<records::LocalData> read_local_data(db::Pool& pool);

// Stores the record as given: a new row, or every field but `created_at` of the row
// with its id.
Status upsert_group(db::Pool& pool, const records::Group& group);
Status upsert_host(db::Pool& pool, const records::Host& host);

}  // namespace tarvix::library
