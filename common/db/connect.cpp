#include "db/postgres_session.h"
#include "db/session.h"
#include "db/sqlite_session.h"

namespace db {

std::unique_ptr<Session> connect(const ConnectOptions& options, Outcome& failure) {
  const std::string& alias = options.alias;
  if (alias.rfind("sqlite:", 0) == 0) return connect_sqlite(alias.substr(7), options, failure);
  return connect_postgres(options, failure);
}

}  // namespace db
