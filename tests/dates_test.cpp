// Table-file dates through a real SQLite session: the calendar is the
// database's work, the hour and minute are the line's.

#include "dates.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "run.h"
#include "schema.h"
#include "table_file.h"

namespace {

namespace db = respdb::db;

using respdb::BadInput;
using respdb::Fields;
using respdb::Line;


// A run on a fresh database, and record lines whose fifth word is the date.
class DateConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/respdb-dates-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    db::Outcome failure;
    db::ConnectOptions options;
    options.alias = "sqlite:" + (dir_ / "respdb.db").string();
    options.create = true;
    auto session = db::connect(options, failure);
    ASSERT_TRUE(session) << failure.message;
    db::Outcome created = session->run_script(respdb::schema::sqlite);
    ASSERT_FALSE(created.failed()) << created.message;
    session_ = session.get();
    run_ = std::make_unique<respdb::Run>(table_, std::tmpfile(), std::move(session));
  }

  void TearDown() override {
    run_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string convert(const std::string& word) {
    const Fields fields(table_, Line{7, "DATLOG Q330 1234 1.0 " + word + " 2599.365.2359"});
    return respdb::convert_date(*run_, fields, 4, "start date");
  }

  std::filesystem::path dir_;
  // Fields take only the name from it: the lines are made here.
  respdb::TableFile table_{"datlog.tbl"};
  db::Session* session_ = nullptr;
  std::unique_ptr<respdb::Run> run_;
};

TEST_F(DateConversion, RealDates) {
  const struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"1998.032.1230", "1998/02/01 12:30:00"},
      {"1998.001.0000", "1998/01/01 00:00:00"},
      {"2000.060.0000", "2000/02/29 00:00:00"},  // leap year
      {"2000.366.2359", "2000/12/31 23:59:00"},
      {"1999.365.2359", "1999/12/31 23:59:00"},
      {"1900.060.0000", "1900/03/01 00:00:00"},  // a century is no leap year …
      {"1600.060.0000", "1600/02/29 00:00:00"},  // … unless it divides by 400
      // The ninth character separates and is never read.
      {"1998.032-1230", "1998/02/01 12:30:00"},
      {"1998.03201230", "1998/02/01 12:30:00"},
      // A date word may take its whole width; what follows the minute is not read.
      {"1998.032.123045", "1998/02/01 12:30:00"},
      // The far-future and the unknown year mark open ends; nothing else is read.
      {"2599.365.2359", "3000/01/01 00:00:00"},
      {"2599.001.0000", "3000/01/01 00:00:00"},
      {"2599.366.2460", "3000/01/01 00:00:00"},
      {"????.???.????", "0001/01/01 00:00:00"},
      // Nor need anything follow them.
      {"2599", "3000/01/01 00:00:00"},
      {"2599.365", "3000/01/01 00:00:00"},
      {"????", "0001/01/01 00:00:00"},
      {"????.???", "0001/01/01 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(convert(c.word), c.expected);
  }
}

TEST_F(DateConversion, OpenEndsNeedNoDatabase) {
  ASSERT_FALSE(session_->execute("ROLLBACK WORK RELEASE", {}).failed());
  EXPECT_EQ(convert("2599.365.2359"), "3000/01/01 00:00:00");
  EXPECT_EQ(convert("????.???.????"), "0001/01/01 00:00:00");
  EXPECT_EQ(convert("2599.365"), "3000/01/01 00:00:00");
  // Proof that the session is gone: an ordinary year takes the run down.
  testing::internal::CaptureStdout();
  EXPECT_THROW(convert("1998.032.1230"), respdb::RunAborted);
  testing::internal::GetCapturedStdout();
}

TEST_F(DateConversion, DatesThatAreNotRealAreBadInput) {
  const char* cases[] = {
      "1999.366.0000",     // day 366 of a year that has 365
      "1998.000.1230",     // day 000
      "0000.001.0000",     // there is no year 0
      "1998.032.2400",     // hour 24
      "1998.032.1260",     // minute 60
      "1998.032.123",      // fewer than 13 characters
      "1998",
      "259",
      "???",
      "1998.32.1230",
      "19x8.032.1230",     // not digits
      "1998.03a.1230",
      "1998.032.12a0",
      "1998,032.1230",     // no point after the year
      "1998.032.12300000"  // longer than the 15 characters of a date word
  };
  for (const char* word : cases) {
    SCOPED_TRACE(word);
    try {
      const std::string result = convert(word);
      ADD_FAILURE() << "accepted as " << result;
    } catch (const BadInput& bad) {
      const std::string report = bad.report();
      EXPECT_NE(report.find("datlog.tbl"), std::string::npos) << report;
      EXPECT_NE(report.find("line 7"), std::string::npos) << report;
      EXPECT_NE(report.find("start date"), std::string::npos) << report;
      EXPECT_NE(report.find("\"" + std::string(word) + "\""), std::string::npos) << report;
    }
  }
}

}  // namespace
