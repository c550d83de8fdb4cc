// The shape of every local database: four tables, two indexes, and the upgrades that
// bring databases of earlier versions to it.
#pragma once

#include "db/pool.h"

namespace tarvix::db {

// Creates what is missing and adds the columns older databases lack; the error of the
// first statement that must not fail. Running it again changes nothing.
Status init_schema(Pool& pool);

}  // namespace tarvix::db
