// The SQL expression for the current UTC time as the tables store it,
// "YYYY-MM-DDTHH:MM:SS.sssZ", for splicing into statement literals.
#pragma once

#define TARVIX_SQL_NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
