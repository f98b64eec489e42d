#pragma once
// What comes back from a PostgreSQL server, in the terms the callers use:
// error messages worded as on every backend, values as text with dates in the
// system's own form.

#include <libpq-fe.h>

#include <optional>
#include <string>

#include "session.h"
#include "statement.h"

namespace respdb::db {

// The message of a failed statement: the errors a loader can meet worded as
// messages.h has them, any other the server's own primary message.
std::string failure_message(const PGresult* result, const Translation& statement);

// The server's primary message of an error outside the translated statements.
std::string server_message(const PGresult* result);

// Whether the connection is gone (the server went away or shuts down).
bool connection_gone(const PGresult* result, const PGconn* connection);

// Whether the error leaves nothing of the run that can be committed: the
// connection is gone, or the database refuses every write.
bool loses_transaction(const PGresult* result, const PGconn* connection);

// A value of a result row as text (NULL is nullopt); dates and times read
// 'YYYY/MM/DD HH24:MI:SS', as they travel everywhere in the system.
std::optional<std::string> value_text(const PGresult* result, int row, int column);
TextRow row_text(const PGresult* result, int row);

// The connection's last error, on one line.
std::string connection_message(const PGconn* connection);

}  // namespace respdb::db
