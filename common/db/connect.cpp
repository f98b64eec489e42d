#include "libpq_on_demand.h"
#include "postgres_login.h"
#include "postgres_session.h"
#include "session.h"
#include "sqlite_session.h"

namespace respdb::db {

bool holds_schema(Session& session) {
  std::vector<TextRow> rows;
  return !session.query_text("select count(*) from D_Format", rows).failed();
}

std::unique_ptr<Session> connect(const ConnectOptions& options, Outcome& failure) {
  const std::string& alias = options.alias;
  const bool sqlite = alias.rfind("sqlite:", 0) == 0;
  if (std::string reason; !sqlite && !load_libpq(reason)) {
    failure = Outcome::failure("ORA-12154: cannot connect to the database: " + reason, true);
    return nullptr;
  }
  std::unique_ptr<Session> session =
      sqlite ? connect_sqlite(alias.substr(7), options, failure) : connect_postgres(options, failure);
  // A database without the schema would fail each statement in turn, in
  // words that do not say what is wrong; only respdb-init, which creates the
  // schema, works on one.
  if (session && !options.create && !holds_schema(*session)) {
    const std::string name = sqlite ? alias : redact(alias, options);
    failure = Outcome::failure(
        "ORA-00942: the database " + name + " holds no respdb schema: run respdb-init to create it", true);
    return nullptr;
  }
  return session;
}

}  // namespace respdb::db
