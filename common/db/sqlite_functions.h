#pragma once
// The database functions the statement texts call, for SQLite, which has none
// of them: SYSDATE (respdb_sysdate()), TO_DATE, TO_CHAR and
// KRONAL.STRING2NOMINAL. Dates are held as text
// 'YYYY/MM/DD HH24:MI:SS'.

#include <sqlite3.h>

namespace respdb::db {

// Returns SQLITE_OK or the code of the registration that failed.
int register_oracle_functions(sqlite3* connection);

}  // namespace respdb::db
