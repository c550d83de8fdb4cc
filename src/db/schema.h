// The shape of every local database: four tables, two indexes, and the upgrades that
// bring databases of earlier versions to it.
#pragma once

#include "db/pool.h"

namespace tarvix::db {

// Creates what is missing, adds the columns of the upgrades after the database's
// user_version and records the version it then has; the error of the first statement that
// fails, an upgrade whose column is there already excepted. Running it again changes
// nothing.
Status init_schema(Pool& pool);

}  // namespace tarvix::db
