// A program that only connects, reads and prints (the shape of epochrun and
// respbuild) on the pieces every program shares, without the loaders' frame:
// this test links respdb_program alone. On SQLite and on the PostgreSQL test
// server named by RESPDB_TEST_PG_CONNECT (skipped without one).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session.h"
#include "held_output.h"
#include "program.h"
#include "schema.h"
#include "settings.h"
#include "test_database.h"

namespace {

namespace db = respdb::db;
namespace fs = std::filesystem;

using respdb::testing::environment;

// The program: the units whose names start with `prefix`, one line each. Its
// console is whatever sink it is given; it has no log.
int list_units(const std::string& prefix, const respdb::HeldOutput::Sink& console) {
  respdb::HeldOutput output(console, nullptr);
  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) {
    output.console("\n Error [" + *problem + "].\n\n");
    return respdb::exit_nothing_committed;
  }
  db::ConnectOptions read_only;
  read_only.read_only = true;
  db::Outcome failure;
  auto session = respdb::connect_with(settings, read_only, failure);
  if (!session) {
    output.console(respdb::sql_error_report(failure));
    return respdb::exit_nothing_committed;
  }
  output.console("\n Connected to ORACLE as user: " + settings.user + "\n");
  std::vector<db::TextRow> rows;
  const db::Outcome read =
      session->query_text("select id, name from D_Unit where name like '" + prefix + "%' order by id", rows);
  if (read.failed()) {
    output.console(respdb::sql_error_report(read));
    return respdb::exit_nothing_committed;
  }
  for (const db::TextRow& row : rows) output.console("\n " + row[0].value_or("") + "\t" + row[1].value_or(""));
  output.console("\n");
  session->execute("ROLLBACK WORK RELEASE", {});
  return respdb::exit_clean;
}

class ReadingProgram : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("respdb-program-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    const db::ConnectOptions options = respdb::testing::test_database(GetParam(), directory_);
    if (options.alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
    db::Outcome failure;
    auto session = db::connect(options, failure);
    ASSERT_TRUE(session) << failure.message;
    if (!db::holds_schema(*session)) {
      const bool sqlite = GetParam() == "sqlite";
      ASSERT_FALSE(session->run_script(sqlite ? respdb::schema::sqlite : respdb::schema::postgresql).failed());
    }
    ASSERT_FALSE(session->execute("delete from D_Unit where name like 'READUNIT%'", {}).failed());
    for (const char* row : {"(424243,'READUNIT_B',null)", "(424242,'READUNIT_A',null)"})
      ASSERT_FALSE(
          session->execute(std::string("insert into D_Unit(id,name,description) values ") + row, {}).failed());
    ASSERT_FALSE(session->execute("COMMIT WORK RELEASE", {}).failed());
    alias_ = options.alias;
    user_ = options.user.empty() ? "vadrodba" : options.user;
    ::setenv("RESPDB_CONNECT", alias_.c_str(), 1);
    ::setenv("RESPDB_USER", user_.c_str(), 1);
    ::setenv("RESPDB_PASSWORD", options.password.c_str(), 1);
  }

  void TearDown() override {
    ::unsetenv("RESPDB_CONFIG");
    if (!alias_.empty()) {
      const db::ConnectOptions options = respdb::testing::test_database(GetParam(), directory_);
      db::Outcome failure;
      if (auto session = db::connect(options, failure)) {
        session->execute("delete from D_Unit where name like 'READUNIT%'", {});
        session->execute("COMMIT WORK RELEASE", {});
      }
    }
    fs::remove_all(directory_);
  }

  fs::path directory_;
  std::string alias_, user_;
};

TEST_P(ReadingProgram, ConnectsReadsAndPrints) {
  std::string console;
  const int status = list_units("READUNIT", [&](std::string_view text) { console += text; });
  EXPECT_EQ(status, respdb::exit_clean);
  EXPECT_EQ(console, "\n Connected to ORACLE as user: " + user_ + "\n\n 424242\tREADUNIT_A\n 424243\tREADUNIT_B\n");
}

TEST_P(ReadingProgram, ReportsSettingsAndConnectFailuresInItsOwnWords) {
  std::string console;
  auto sink = [&](std::string_view text) { console += text; };

  ::unsetenv("RESPDB_CONNECT");
  const fs::path empty_config = directory_ / "empty.conf";
  std::ofstream(empty_config).close();
  ::setenv("RESPDB_CONFIG", empty_config.c_str(), 1);
  EXPECT_EQ(list_units("READUNIT", sink), respdb::exit_nothing_committed);
  EXPECT_EQ(console, "\n Error [no database is configured: set RESPDB_CONNECT, or connect in respdb.conf].\n\n");

  console.clear();
  ::setenv("RESPDB_CONNECT", ("sqlite:" + (directory_ / "missing" / "respdb.db").string()).c_str(), 1);
  EXPECT_EQ(list_units("READUNIT", sink), respdb::exit_nothing_committed);
  EXPECT_EQ(console.rfind("\nORACLE error detected:\n", 0), 0u) << console;
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadingProgram, ::testing::Values("sqlite", "postgresql"));

// A configuration file that others may read must hold no password, whichever
// setting carries it: the password itself, or the connect alias (a URI's user
// information or password parameter, a connection string's password word).
TEST(Settings, RefusesAPasswordInAFileOthersCanRead) {
  const fs::path directory = fs::temp_directory_path() / ("respdb-settings-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  const fs::path config = directory / "respdb.conf";
  for (const char* variable : {"RESPDB_USER", "RESPDB_PASSWORD", "RESPDB_CONNECT", "RESPDB_COEFF_DIR"})
    ::unsetenv(variable);
  ::setenv("RESPDB_CONFIG", config.c_str(), 1);
  const std::string refused =
      "the configuration file " + config.string() + " holds a password and can be read by other users; make it "
      "private (chmod 600)";
  struct Case {
    const char* lines;
    bool holds_password;
  };
  const Case cases[] = {
      {"connect = sqlite:/srv/respdb.db\npassword = secret\n", true},
      {"connect = postgresql://vadrodba:secret@db1/respdb\n", true},
      {"connect = postgres://vadrodba:s%40cret@db1:5433/respdb\n", true},
      {"connect = postgresql://db1/respdb?sslmode=require&password=secret\n", true},
      {"connect = host=db1 dbname=respdb password=secret\n", true},
      {"connect = host=db1 password = 'a secret' dbname=respdb\n", true},
      {"connect = sqlite:/srv/respdb.db\n", false},
      {"connect = postgresql://vadrodba@db1/respdb\n", false},
      {"connect = host=db1 dbname=respdb passfile=/srv/pgpass\n", false},
      {"connect = respdb_site\nuser = operator\n", false},
  };
  for (const Case& c : cases) {
    std::ofstream(config) << c.lines;
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read}) {
      fs::permissions(config, mode);
      respdb::Settings settings;
      const auto problem = respdb::load_connect_settings(settings);
      const bool readable = (mode & fs::perms::others_read) != fs::perms::none;
      if (c.holds_password && readable) {
        EXPECT_EQ(problem.value_or("accepted"), refused) << c.lines;
      } else {
        EXPECT_EQ(problem.value_or("accepted"), "accepted") << c.lines << " mode " << static_cast<int>(mode);
      }
    }
  }
  ::unsetenv("RESPDB_CONFIG");
  fs::remove_all(directory);
}

}  // namespace
