// The read-only session epochrun works in, on SQLite and on the PostgreSQL
// test server named by RESPDB_TEST_PG_CONNECT (skipped without one): the
// nominal times of KRONAL.STRING2NOMINAL, and writes refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "messages.h"
#include "session.h"
#include "schema.h"

namespace {

namespace db = respdb::db;

namespace fs = std::filesystem;

const char* const nominal_time = "select KRONAL.STRING2NOMINAL(:b0) into :b1  from DUAL ";

std::string environment(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

class ReadOnlySession : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db::ConnectOptions options;
    if (GetParam() == "sqlite") {
      directory_ = fs::temp_directory_path() / ("respdb-read-only-" + std::to_string(::getpid()));
      fs::create_directories(directory_);
      options.alias = "sqlite:" + (directory_ / "respdb.db").string();
    } else {
      options.alias = environment("RESPDB_TEST_PG_CONNECT");
      if (options.alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
      options.user = environment("RESPDB_USER", "vadrodba");
      options.password = environment("RESPDB_TEST_PG_PASSWORD");
    }
    create_schema(options);
    options.read_only = true;
    db::Outcome failure;
    session_ = db::connect(options, failure);
    ASSERT_TRUE(session_) << failure.message;
  }

  void TearDown() override {
    session_.reset();
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  // The schema, in a session of its own, where the database does not hold it.
  void create_schema(db::ConnectOptions options) {
    options.write_lock = false;
    options.create = true;
    db::Outcome failure;
    auto session = db::connect(options, failure);
    ASSERT_TRUE(session) << failure.message;
    std::vector<db::TextRow> rows;
    if (session->query_text("select count(*) from D_Format", rows).failed()) {
      const bool sqlite = GetParam() == "sqlite";
      ASSERT_FALSE(session->run_script(sqlite ? respdb::schema::sqlite : respdb::schema::postgresql).failed());
    }
    ASSERT_FALSE(session->execute("COMMIT WORK RELEASE", {}).failed());
  }

  db::Outcome nominal(std::string text, double& time) {
    return session_->execute(nominal_time, std::vector<db::Bind>{db::bind(text), db::bind(time)});
  }

  fs::path directory_;
  std::unique_ptr<db::Session> session_;
};

// Instants one second apart give numbers one apart, across days, years, leap
// days and the whole range of years.
TEST_P(ReadOnlySession, NominalTimesGrowBySecond) {
  const std::pair<const char*, const char*> neighbours[] = {
      {"0001/01/01 00:00:00", "0001/01/01 00:00:01"},
      {"1969/12/31 23:59:59", "1970/01/01 00:00:00"},
      {"1900/02/28 23:59:59", "1900/03/01 00:00:00"},
      {"1996/02/28 23:59:59", "1996/02/29 00:00:00"},
      {"1996/02/29 23:59:59", "1996/03/01 00:00:00"},
      {"1999/12/31 23:59:59", "2000/01/01 00:00:00"},
      {"2000/02/29 23:59:59", "2000/03/01 00:00:00"},
      {"9999/12/31 23:59:58", "9999/12/31 23:59:59"},
  };
  for (const auto& [earlier, later] : neighbours) {
    SCOPED_TRACE(earlier);
    double first = 0, second = 0;
    ASSERT_FALSE(nominal(earlier, first).failed());
    ASSERT_FALSE(nominal(later, second).failed());
    EXPECT_EQ(second - first, 1.0);
  }
  double year_1995 = 0, year_1996 = 0;
  ASSERT_FALSE(nominal("1995/01/01 00:00:00", year_1995).failed());
  ASSERT_FALSE(nominal("1996/01/01 00:00:00", year_1996).failed());
  EXPECT_EQ(year_1996 - year_1995, 365 * 86400.0);
}

// Only the database's own date text of a real instant is read.
TEST_P(ReadOnlySession, NominalTimeRefusesAnyOtherText) {
  const char* const refused[] = {
      "",                     // NULL
      "2001-01-01 00:00:00",  // another separator
      "2001/01/01T00:00:00",
      "2001/01/01",  // no time
      "2001/01/01 00:00",
      "2001/1/01 00:00:00",    // a digit missing
      " 2001/01/01 00:00:00",  // blanks around
      "2001/01/01 00:00:00 ",
      "2001/0a/01 00:00:00",
      "0000/01/01 00:00:00",  // no year 0
      "2001/00/01 00:00:00",
      "2001/13/01 00:00:00",
      "2001/01/00 00:00:00",
      "1996/02/30 00:00:00",
      "1900/02/29 00:00:00",  // not a leap year
      "2001/04/31 00:00:00",
      "2001/01/01 24:00:00",
      "2001/01/01 00:60:00",
      "2001/01/01 00:00:60",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    double time = -1;
    const db::Outcome outcome = nominal(text, time);
    EXPECT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.message, db::messages::invalid_date_text(text));
    EXPECT_EQ(time, -1);
  }
}

// Nothing is written in a read-only session; the session goes on.
TEST_P(ReadOnlySession, RefusesWrites) {
  std::int32_t id = 77;
  std::string name = "READ ONLY";
  const db::Outcome inserted =
      session_->execute("insert into D_Unit(id,name,description) values (:b0,:b1,null )",
                        std::vector<db::Bind>{db::bind(id), db::bind(name)});
  EXPECT_TRUE(inserted.failed());
  std::string found;
  const db::Outcome selected = session_->execute("select name into :b0  from D_Unit where id=:b1 ",
                                                 std::vector<db::Bind>{db::bind(found), db::bind(id)});
  EXPECT_EQ(selected.code, db::Code::no_row) << selected.message;
  EXPECT_FALSE(session_->execute("COMMIT WORK RELEASE", {}).failed());
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadOnlySession, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
