#include "db/postgres_session.h"

namespace db {

// Placeholder until the PostgreSQL backend lands: refuses the connect.
std::unique_ptr<Session> connect_postgres(const ConnectOptions& options, Outcome& failure) {
  failure = Outcome::failure("ORA-12154: no backend for the connect alias " + options.alias, true);
  return nullptr;
}

}  // namespace db
