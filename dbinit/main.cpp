// respdb-init: creates the schema and its reference rows in the configured
// database. A database that already holds the schema is left as it is.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "session.h"
#include "program.h"
#include "schema.h"
#include "settings.h"

namespace {

namespace db = respdb::db;

int fail(const std::string& message) {
  std::fprintf(stderr, "respdb-init: %s\n", message.c_str());
  return respdb::exit_nothing_committed;
}

int create_schema(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const respdb::CommonOption option = respdb::common_option(argv[i]);
    if (option == respdb::CommonOption::help) {
      std::printf(
          "respdb-init — creates the respdb schema in the configured database\n\n"
          "usage: respdb-init [--help] [--version]\n\n"
          "The database is the connect setting (RESPDB_CONNECT, or connect in respdb.conf):\n"
          "sqlite:PATH creates the file if it is missing; a PostgreSQL database must exist.\n"
          "A database that already holds the schema is left unchanged.\n\n%s",
          respdb::settings_help);
      return respdb::exit_clean;
    }
    if (option == respdb::CommonOption::version) {
      respdb::print_version("respdb-init");
      return respdb::exit_clean;
    }
    std::fprintf(stderr, "usage: respdb-init [--help] [--version]\n");
    return respdb::exit_usage;
  }

  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) return fail(*problem);

  const bool sqlite = settings.connect.rfind("sqlite:", 0) == 0;
  db::ConnectOptions options;
  options.write_lock = false;
  options.create = true;
  db::Outcome failure;
  auto session = respdb::connect_with(settings, options, failure);
  if (!session) {
    fail(failure.message);
    respdb::hint_at_failed_connect("respdb-init", settings, true);
    return respdb::exit_nothing_committed;
  }

  if (db::holds_schema(*session)) {
    std::printf("respdb-init: the database already holds the schema; nothing changed.\n");
    session->rollback();
    return respdb::exit_clean;
  }
  for (std::string_view script : {sqlite ? respdb::schema::sqlite : respdb::schema::postgresql,
                                  respdb::schema::formats}) {
    db::Outcome outcome = session->run_script(script);
    if (outcome.failed()) {
      session->rollback();
      return fail("creating the schema failed: " + outcome.message);
    }
  }
  db::Outcome committed = session->commit();
  if (committed.failed()) return fail("creating the schema failed: " + committed.message);
  std::printf("respdb-init: schema created.\n");
  return respdb::exit_clean;
}

}  // namespace

// A fault of the program itself ends it with a report, not a crash; the
// session is closed by then, which drops its transaction.
int main(int argc, char** argv) {
  try {
    return create_schema(argc, argv);
  } catch (const std::exception& error) {
    return fail(std::string("internal error: ") + error.what() + "; nothing changed");
  }
}
