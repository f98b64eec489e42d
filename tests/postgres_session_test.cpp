// The PostgreSQL backend against a real server: the test server named by
// RESPDB_TEST_PG_CONNECT (password in RESPDB_TEST_PG_PASSWORD, user in
// RESPDB_USER, default vadrodba). Without it the server tests are skipped.
//
// Each test works in temporary tables of its own session and never commits,
// except where committing is what it checks.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "messages.h"
#include "session.h"
#include "statement.h"
#include "run.h"
#include "schema.h"
#include "table_file.h"

namespace {

namespace db = respdb::db;

namespace fs = std::filesystem;
using db::Code;
using db::Outcome;

std::string environment(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

db::ConnectOptions test_server() {
  db::ConnectOptions options;
  options.alias = environment("RESPDB_TEST_PG_CONNECT");
  options.user = environment("RESPDB_USER", "vadrodba");
  options.password = environment("RESPDB_TEST_PG_PASSWORD");
  // The tests work in tables of their own, in a database that need not hold
  // the schema.
  options.create = true;
  return options;
}

std::string describe(const Outcome& outcome) {
  switch (outcome.code) {
    case Code::ok:
      return "ok";
    case Code::no_row:
      return "no row";
    case Code::error:
      return "error: " + outcome.message + (outcome.transaction_lost ? " (transaction lost)" : "");
  }
  return "?";
}

const char* const insert_item =
    "insert into item(id,name,note,ondate,offset) values (itemseq.nextval ,:b0,:b1,:b2,:b3)";
const char* const insert_part = "insert into part(item_id,nb,value) values (itemseq.currval ,(:b0+1),:b1)";

// Binds for a statement: one per placeholder occurrence, in text order.
template <typename... Values>
std::vector<db::Bind> binds(Values&... values) {
  return {db::bind(values)...};
}

std::string text_of(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// The translation of the statements above, as the error messages name them.
db::Translation statement_of(const char* text) { return db::translate(text, db::Dialect::postgresql); }

class PostgresSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test_server().alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
    start_session();
  }

  // A new session with empty scratch tables of its own.
  void start_session() {
    completed_.clear();
    session_ = open_session();
    ASSERT_TRUE(session_);
    session_->on_completion([this](const Outcome& outcome) { completed_.push_back(describe(outcome)); });
    const Outcome created = session_->run_script(
        "CREATE TEMP SEQUENCE itemseq;"
        "CREATE TEMP TABLE item (id integer PRIMARY KEY, name varchar(20) NOT NULL UNIQUE,"
        "  note varchar(20), ondate timestamp(0), \"offset\" integer);"
        "CREATE TEMP TABLE part (item_id integer NOT NULL REFERENCES item (id), nb integer NOT NULL,"
        "  value real NOT NULL CHECK (value >= 0), PRIMARY KEY (item_id, nb));");
    ASSERT_FALSE(created.failed()) << created.message;
  }

  static std::unique_ptr<db::Session> open_session(db::ConnectOptions options = test_server()) {
    Outcome failure;
    auto session = db::connect(options, failure);
    EXPECT_TRUE(session) << failure.message;
    return session;
  }

  // The schema's database functions (TO_DATE, KRONAL.STRING2NOMINAL), created
  // in this transaction when the database does not hold them yet.
  void need_schema() {
    std::vector<db::TextRow> rows;
    ASSERT_FALSE(session_->query_text("select 1 from pg_namespace where nspname = 'oracle'", rows).failed());
    if (!rows.empty()) return;
    const Outcome created = session_->run_script(respdb::schema::postgresql);
    ASSERT_FALSE(created.failed()) << created.message;
  }

  void send_item(std::string name, std::string note = "", std::string ondate = "", std::int32_t offset = 0) {
    session_->send(insert_item, binds(name, note, ondate, offset));
  }

  void send_part(std::int32_t k, float value) {
    session_->send(insert_part, binds(k, value));
  }

  std::vector<std::string> query(const std::string& sql) {
    std::vector<db::TextRow> rows;
    const Outcome outcome = session_->query_text(sql, rows);
    EXPECT_FALSE(outcome.failed()) << sql << ": " << outcome.message;
    std::vector<std::string> lines;
    for (const db::TextRow& row : rows) {
      std::string line;
      for (const auto& value : row) line += (line.empty() ? "" : "|") + value.value_or("NULL");
      lines.push_back(line);
    }
    return lines;
  }

  std::unique_ptr<db::Session> session_;
  std::vector<std::string> completed_;
  // For a run over the session.
  respdb::TableFile table_{"poly.tbl"};
};

// Records of an item and its parts, sent without waiting. Whatever fails
// where, each statement's outcome arrives in order, a failed one leaves no
// trace, every item draws its id even when it fails, and the parts of a
// failed item refer to that drawn id (so they fail on the foreign key).
TEST_F(PostgresSession, FailuresAmongQueuedStatements) {
  struct Record {
    std::string name;
    int parts;
    int negative_part = -1;  // this part fails on the check constraint
  };
  auto many = [](int count, std::set<int> duplicates, int parts) {
    std::vector<Record> records;
    for (int i = 0; i < count; ++i)
      records.push_back({duplicates.count(i) ? "taken" : "item" + std::to_string(i), parts});
    return records;
  };
  const struct {
    const char* what;
    std::vector<Record> records;
  } cases[] = {
      {"a failure in the middle of a long queue", many(120, {40}, 20)},
      {"two failures in a row", many(12, {5, 6}, 2)},
      {"the first statement fails", many(5, {0}, 3)},
      {"the last statement fails", {{"a", 2}, {"b", 3, 2}}},
      {"failures in every flush of the queue", many(300, {10, 60, 110, 160, 210, 260, 299}, 10)},
      // Statements are sent in segments of 1,000, the next one in flight while
      // the one before is drained: these records straddle the first end.
      {"failed records across the end of a segment", many(200, {90, 91}, 10)},
      {"a part fails alone", {{"a", 4, 0}, {"b", 4, 3}, {"c", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_session();
    send_item("taken");
    session_->sync();
    completed_.clear();

    std::vector<std::string> expected, expected_parts, expected_items;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const Record& r = c.records[i];
      const bool item_fails = r.name == "taken";
      send_item(r.name);
      expected.push_back(item_fails ? "error: " + db::messages::unique_violation(statement_of(insert_item)) : "ok");
      const std::string id = std::to_string(i + 2);
      if (!item_fails) expected_items.push_back(id + "|" + r.name);
      for (int k = 0; k < r.parts; ++k) {
        const float value = k == r.negative_part ? -1.0f : 0.5f * static_cast<float>(k);
        send_part(k, value);
        if (item_fails)
          expected.push_back("error: " + db::messages::foreign_key_violation(statement_of(insert_part)));
        else if (value < 0)
          expected.push_back("error: " + db::messages::check_violation(statement_of(insert_part)));
        else
          expected.push_back("ok");
        if (!item_fails && value >= 0)
          expected_parts.push_back(r.name + "|" + std::to_string(k + 1) + "|" + text_of(value));
      }
    }
    session_->sync();
    EXPECT_EQ(completed_, expected);
    EXPECT_EQ(query("select id, name from item where name <> 'taken' order by id"), expected_items);
    EXPECT_EQ(query("select i.name, p.nb, p.value::float8::text from part p join item i on i.id = p.item_id "
                    "order by i.id, p.nb"),
              expected_parts);
  }
}

// Single statements after queued ones: each waits for what was sent before,
// and their codes and outputs follow the contract.
TEST_F(PostgresSession, SingleRowSelects) {
  send_item("a", "first", "1998/02/01 12:30:00", 7);
  send_item("b", "", "2000/02/29 00:00:00", -3);
  send_item("c", "", "3000/01/01 00:00:00", 0);
  const struct {
    const char* what;
    const char* statement;
    std::string input;
    std::string expected_output;
    std::string expected;
  } cases[] = {
      {"one row", "select note into :b0  from item where name=:b1", "a", "first", "ok"},
      {"no row leaves the output as it was", "select note into :b0  from item where name=:b1", "zz", "unchanged",
       "no row"},
      {"several rows are an error and leave the output", "select name into :b0  from item where note is null and ondate>:b1",
       "1999/01/01 00:00:00", "unchanged", "error: " + db::messages::too_many_rows()},
      {"an empty text is NULL", "select name into :b0  from item where note is null and ondate<:b1",
       "2500/01/01 00:00:00", "b", "ok"},
      {"an empty text bind is NULL too", "select count(*) into :b0  from item where note=:b1", "", "0", "ok"},
      {"dates come back in the system's form", "select ondate into :b0  from item where name=:b1", "b",
       "2000/02/29 00:00:00", "ok"},
      {"dates compare as instants", "select name into :b0  from item where :b1>=ondate and ondate>'1998/02/01 12:29:59'",
       "1998/02/01 12:30:00", "a", "ok"},
      {"a reserved word as a column", "select offset into :b0  from item where name=:b1", "b", "-3", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output = "unchanged";
    std::string input = c.input;
    const Outcome outcome = session_->execute(c.statement, binds(output, input));
    EXPECT_EQ(describe(outcome), c.expected);
    EXPECT_EQ(output, c.expected_output);
  }
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", "ok", "ok"}));
}

TEST_F(PostgresSession, Sequences) {
  std::int32_t id = 0;
  const Outcome before = session_->execute("select itemseq.currval  into :b0  from DUAL ", binds(id));
  EXPECT_EQ(describe(before), "error: " + db::messages::currval_undefined("itemseq"));

  send_part(0, 1.0f);  // currval before any nextval, sent without waiting
  send_item("a");
  send_item("a");      // fails, but its value stays drawn
  send_part(0, 2.0f);  // refers to the value the failed insert drew
  // Read back, that value names no item: refused, and nothing read.
  id = 7;
  const Outcome read_back = session_->execute("select itemseq.currval  into :b0  from DUAL ", binds(id));
  EXPECT_EQ(describe(read_back), "error: " + db::messages::currval_undefined("itemseq"));
  EXPECT_EQ(id, 0);
  send_item("b");
  session_->sync();
  EXPECT_EQ(completed_, (std::vector<std::string>{
                            "error: " + db::messages::currval_undefined("itemseq"), "ok",
                            "error: " + db::messages::unique_violation(statement_of(insert_item)),
                            "error: " + db::messages::foreign_key_violation(statement_of(insert_part)), "ok"}));
  EXPECT_EQ(query("select id, name from item order by id"), (std::vector<std::string>{"1|a", "3|b"}));
  ASSERT_EQ(describe(session_->execute("select itemseq.nextval  into :b0  from DUAL ", binds(id))), "ok");
  EXPECT_EQ(id, 4);
}

// A statement the server cannot prepare fails each time it is sent, and
// alone.
TEST_F(PostgresSession, StatementThatCannotBePrepared) {
  std::int32_t n = 1;
  for (int round = 0; round < 2; ++round) {
    send_item("a" + std::to_string(round));
    session_->send("insert into nowhere(n) values (:b0)", binds(n));
    send_item("b" + std::to_string(round));
  }
  session_->sync();
  const std::string missing = "error: relation \"nowhere\" does not exist";
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", missing, "ok", "ok", missing, "ok"}));
  EXPECT_EQ(query("select name from item order by id"), (std::vector<std::string>{"a0", "b0", "a1", "b1"}));
}

TEST_F(PostgresSession, NotNullNamesTheStatementsColumn) {
  std::string name, note = "x", ondate;
  std::int32_t offset = 0;
  const Outcome outcome =
      session_->execute(insert_item, binds(name, note, ondate, offset));
  EXPECT_EQ(describe(outcome), "error: " + db::messages::null_violation(statement_of(insert_item), "name"));
}

// Oracle's TO_DATE refuses the days a year does not have, as the SQLite
// function does, with the same messages.
TEST_F(PostgresSession, DayOfYearDates) {
  need_schema();
  const char* const statement = "select TO_CHAR(TO_DATE(:b0,'YYYY.DDD'),'YYYY/MM/DD HH24:MI:SS') into :b1  from DUAL ";
  const struct {
    const char* input;
    std::string expected;
  } cases[] = {
      {"1998.032", "1998/02/01 00:00:00"},
      {"2000.060", "2000/02/29 00:00:00"},
      {"1999.365", "1999/12/31 00:00:00"},
      {"2000.366", "2000/12/31 00:00:00"},
      {"1999.366", "error: " + db::messages::invalid_day_of_year()},
      {"1999.000", "error: " + db::messages::invalid_day_of_year()},
      {"1900.366", "error: " + db::messages::invalid_day_of_year()},
      {"0000.001", "error: " + db::messages::invalid_date_text("0000.001")},
      {"19x8.032", "error: " + db::messages::invalid_date_text("19x8.032")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // A failed conversion takes nothing with it that was sent before.
    send_item(c.input);
    std::string input = c.input, answer;
    const Outcome outcome = session_->execute(statement, binds(input, answer));
    EXPECT_EQ(outcome.failed() ? describe(outcome) : answer, c.expected);
  }
  EXPECT_EQ(completed_, std::vector<std::string>(std::size(cases), "ok"));
  EXPECT_EQ(query("select count(*) from item"), std::vector<std::string>{std::to_string(std::size(cases))});
  std::string date = "1970/01/02 00:00:00";
  double nominal = 0;
  ASSERT_EQ(describe(session_->execute("select KRONAL.STRING2NOMINAL(:b0) into :b1  from DUAL ",
                                       binds(date, nominal))),
            "ok");
  EXPECT_EQ(nominal, 86400.0);
}

// Date texts read year first whatever the server's own date style says.
TEST_F(PostgresSession, DatesWhateverTheServersDateStyle) {
  setenv("PGOPTIONS", "-c DateStyle=SQL,DMY", 1);
  auto session = open_session();
  unsetenv("PGOPTIONS");
  ASSERT_TRUE(session);
  std::string date = "1998/02/01 12:30:00", month, back;
  ASSERT_EQ(describe(session->execute("select to_char(cast(:b0 as timestamp),'MM') into :b1  from DUAL ",
                                      binds(date, month))),
            "ok");
  EXPECT_EQ(month, "02");
  ASSERT_EQ(describe(session->execute("select cast(:b0 as timestamp) into :b1  from DUAL ",
                                      binds(date, back))),
            "ok");
  EXPECT_EQ(back, date);
}

TEST_F(PostgresSession, CursorSeesWhatWasSentBefore) {
  send_item("a");
  send_item("b");
  send_item("a");
  std::string from = "a";
  Outcome opened;
  auto cursor = session_->open("select name ,id  from item where name>=:b0 order by id", binds(from), opened);
  ASSERT_TRUE(cursor) << opened.message;
  EXPECT_EQ(completed_.size(), 3u);
  std::string name;
  std::int32_t id = 0;
  std::vector<std::string> fetched;
  Outcome row;
  while ((row = cursor->fetch(binds(name, id))).code == Code::ok)
    fetched.push_back(name + std::to_string(id));
  EXPECT_EQ(describe(row), "no row");
  EXPECT_EQ(fetched, (std::vector<std::string>{"a1", "b2"}));
}

// Administration SQL that fails leaves the transaction usable, as
// respdb-init needs when it probes for the schema before creating it.
TEST_F(PostgresSession, FailedScriptKeepsTheTransaction) {
  send_item("a");
  EXPECT_TRUE(session_->run_script("select * from no_such_table").failed());
  std::vector<db::TextRow> rows;
  EXPECT_TRUE(session_->query_text("select count(*) from no_such_table", rows).failed());
  send_item("b");
  session_->sync();
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(query("select name from item order by id"), (std::vector<std::string>{"a", "b"}));
}

// What a run commits is what succeeded; a rollback leaves nothing.
TEST_F(PostgresSession, CommitAndRollback) {
  const std::string table = "respdb_pg_test_" + std::to_string(getpid());
  for (const char* end : {"ROLLBACK WORK RELEASE", "COMMIT WORK RELEASE"}) {
    SCOPED_TRACE(end);
    auto session = open_session();
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->run_script("CREATE TABLE " + table + " (n integer PRIMARY KEY)").failed());
    for (std::int32_t n : {1, 1, 2}) session->send("insert into " + table + "(n) values (:b0)", binds(n));
    EXPECT_EQ(describe(session->execute(end, {})), "ok");
    std::int32_t count = 0;
    EXPECT_EQ(describe(session->execute("select count(*) into :b0  from DUAL ", binds(count))),
              "error: " + db::messages::not_connected() + " (transaction lost)");
  }
  auto reader = open_session();
  ASSERT_TRUE(reader);
  std::vector<db::TextRow> rows;
  ASSERT_FALSE(reader->query_text("select n from " + table + " order by n", rows).failed());
  EXPECT_EQ(rows, (std::vector<db::TextRow>{{"1"}, {"2"}}));
  ASSERT_FALSE(reader->run_script("DROP TABLE " + table).failed());
  EXPECT_FALSE(reader->execute("COMMIT WORK RELEASE", {}).failed());
}

// The server ends the session while statements are in flight: the first one
// reports it, the transaction is lost, and nothing can be committed.
TEST_F(PostgresSession, LostConnection) {
  const std::vector<std::string> pid = query("select pg_backend_pid()");
  ASSERT_EQ(pid.size(), 1u);
  send_item("a");
  session_->sync();
  for (int i = 0; i < 10; ++i) send_part(i, 1.0f);
  auto other = open_session();
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->run_script("select pg_terminate_backend(" + pid[0] + ")").failed());
  session_->sync();
  ASSERT_EQ(completed_.size(), 11u);
  EXPECT_EQ(completed_[0], "ok");
  EXPECT_NE(completed_[1].find("(transaction lost)"), std::string::npos) << completed_[1];
  for (std::size_t i = 2; i < completed_.size(); ++i)
    EXPECT_EQ(completed_[i], "error: " + db::messages::not_connected() + " (transaction lost)");
  const Outcome commit = session_->execute("COMMIT WORK RELEASE", {});
  EXPECT_TRUE(commit.failed() && commit.transaction_lost) << describe(commit);
}

// A run whose connection is lost ends at the statement that met the loss:
// one SQL error report, and none of the output held behind that statement,
// which belongs to statements that never ran.
TEST_F(PostgresSession, RunEndsAtTheStatementThatMetTheLoss) {
  const std::vector<std::string> pid = query("select pg_backend_pid()");
  ASSERT_EQ(pid.size(), 1u);
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  respdb::Run run(table_, log, std::move(session_));
  std::string name = "a", note, ondate;
  std::int32_t offset = 0, count = 0;
  run.modify(insert_item, {db::bind(name), db::bind(note), db::bind(ondate), db::bind(offset)});
  ASSERT_EQ(run.select("select count(*) into :b0  from item ", {db::bind(count)}), Code::ok);
  testing::internal::CaptureStdout();
  run.echo("\n item a");
  auto other = open_session();
  ASSERT_TRUE(other);
  int status = -1;
  try {
    for (std::int32_t k = 0; k < 5000; ++k) {
      float value = 1.0f;
      run.modify(insert_part, {db::bind(k), db::bind(value)});
      run.echo("\n part");
      if (k == 10) {
        ASSERT_FALSE(other->run_script("select pg_terminate_backend(" + pid[0] + ")").failed());
      }
    }
  } catch (const respdb::RunAborted& aborted) {
    status = aborted.status;
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, respdb::exit_nothing_committed);
  // The parts sent before the loss never completed: the first reports it.
  const std::string report_start = "\n item a\nORACLE error detected:\n";
  const std::string ending = "\n Error [the database ended the transaction: nothing of this run was committed].\n\n";
  EXPECT_EQ(console.substr(0, report_start.size()), report_start) << console;
  EXPECT_EQ(console.find("ORACLE error", report_start.size()), std::string::npos) << console;
  EXPECT_EQ(console.find("part"), std::string::npos) << console;
  EXPECT_EQ(console.substr(console.size() - std::min(console.size(), ending.size())), ending) << console;
  std::fflush(log);
  std::rewind(log);
  std::string logged;
  for (int c; (c = std::fgetc(log)) != EOF;) logged += static_cast<char>(c);
  EXPECT_EQ(logged, console.substr(std::string("\n item a").size())) << logged;
}

// Bad input met while a statement that lost the transaction is still in
// flight: the run ends at that statement's report, as it would have, had the
// statement finished at once; the bad input and what was echoed after the
// statement never show.
TEST_F(PostgresSession, RunLostInFlightEndsBeforeBadInput) {
  const std::vector<std::string> pid = query("select pg_backend_pid()");
  ASSERT_EQ(pid.size(), 1u);
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  respdb::Run run(table_, log, std::move(session_));
  auto other = open_session();
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->run_script("select pg_terminate_backend(" + pid[0] + ")").failed());
  // Gone once the server no longer lists it.
  for (int tries = 0; tries < 200; ++tries) {
    std::vector<db::TextRow> rows;
    ASSERT_FALSE(other->query_text("select 1 from pg_stat_activity where pid = " + pid[0], rows).failed());
    if (rows.empty()) break;
    usleep(10000);
  }
  testing::internal::CaptureStdout();
  std::string name = "a", note, ondate;
  std::int32_t offset = 0;
  run.modify(insert_item, {db::bind(name), db::bind(note), db::bind(ondate), db::bind(offset)});
  run.echo("\n item a");
  const int status = run.end(respdb::BadInput("poly.tbl", 2, "count", "\"x\" is not a number"));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, respdb::exit_nothing_committed);
  const std::string ending = "\n Error [the database ended the transaction: nothing of this run was committed].\n\n";
  EXPECT_EQ(console.substr(0, std::string("\nORACLE error detected:\n").size()), "\nORACLE error detected:\n") << console;
  EXPECT_EQ(console.find("item a"), std::string::npos) << console;
  EXPECT_EQ(console.find("not a number"), std::string::npos) << console;
  EXPECT_EQ(console.substr(console.size() - std::min(console.size(), ending.size())), ending) << console;
}

// --- logging in -------------------------------------------------------------

// A scratch directory for the files libpq reads.
class LoginFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/respdb-pglogin-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write_private(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }

  // A service entry naming the test server's database the way its URI does.
  std::string service_entry(const std::string& service) {
    std::string entry = "[" + service + "]\n";
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(test_server().alias.c_str(), &error);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
      if (o->val && *o->val && std::string(o->keyword) != "password")
        entry += std::string(o->keyword) + "=" + o->val + "\n";
    PQconninfoFree(options);
    PQfreemem(error);
    return entry;
  }

  static std::unique_ptr<db::Session> connect(const db::ConnectOptions& options, Outcome& failure) {
    return db::connect(options, failure);
  }

  static db::ConnectOptions login(const std::string& alias, const std::string& user, const std::string& password) {
    db::ConnectOptions options;
    options.alias = alias;
    options.user = user;
    options.password = password;
    options.create = true;
    return options;
  }

  fs::path dir_;
};

// The password never shows, also where libpq echoes what it could not read.
TEST_F(LoginFiles, PasswordNeverInMessages) {
  const std::string secret = "Sw0rdf1sh%ZZ";
  const struct {
    const char* what;
    std::string alias;
    std::string password;
  } cases[] = {
      {"in the password setting", "postgresql:///db?host=" + dir_.string(), secret},
      {"in the URI, not readable", "postgresql://someone:" + secret + "@/db?host=" + dir_.string(), ""},
      {"in the URI's parameters", "postgresql:///db?password=" + secret + "&port=" + secret, ""},
      {"in key=value words", "host=" + dir_.string() + " password=" + secret + " port=1", ""},
      {"in a quoted key=value word", "host=" + dir_.string() + " password = '" + secret + " \\'x' port=1", ""},
      {"in key=value words libpq cannot read", "host=" + dir_.string() + " password='" + secret, ""},
      {"in key=value words, the setting as well", "host=" + dir_.string() + " password=" + secret, secret},
      {"in the service entry", "respdbsecret", ""},
  };
  const fs::path services =
      write_private("services.conf", "[respdbsecret]\nhost=" + dir_.string() + "\nport=1\npassword=" + secret + "\n");
  setenv("PGSERVICEFILE", services.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome failure;
    EXPECT_FALSE(connect(login(c.alias, "someone", c.password), failure));
    EXPECT_TRUE(failure.failed() && failure.transaction_lost);
    EXPECT_EQ(failure.message.find("Sw0rdf1sh"), std::string::npos) << failure.message;
    EXPECT_NE(failure.message.find("ORA-12154"), std::string::npos) << failure.message;
  }
  unsetenv("PGSERVICEFILE");
}

TEST_F(LoginFiles, WrongPasswordOnTheServer) {
  if (test_server().alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
  db::ConnectOptions options = test_server();
  options.password = "Wr0ng-" + options.password + "-Passw0rd";
  Outcome failure;
  EXPECT_FALSE(connect(options, failure));
  EXPECT_EQ(failure.message.find(options.password), std::string::npos) << failure.message;
  EXPECT_EQ(failure.message.find("Wr0ng"), std::string::npos) << failure.message;
}

// A word for an alias is a service of the libpq service file; an empty
// password lets libpq take the one of its password file.
TEST_F(LoginFiles, ServiceNamesAndPasswordFile) {
  if (test_server().alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
  const db::ConnectOptions server = test_server();
  const fs::path services = write_private("services.conf", service_entry("respdbtest"));
  const fs::path passwords = write_private("pgpass", "*:*:*:" + server.user + ":" + server.password + "\n");
  fs::create_directories(dir_ / "home");
  fs::copy_file(services, dir_ / "home" / ".pg_service.conf");
  const struct {
    const char* what;
    const char* variable;
    std::string value;
    std::string password;
  } cases[] = {
      {"PGSERVICEFILE", "PGSERVICEFILE", services.string(), server.password},
      {"the user's ~/.pg_service.conf", "HOME", (dir_ / "home").string(), server.password},
      {"the password file", "PGPASSFILE", passwords.string(), ""},
  };
  const std::string home = environment("HOME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setenv(c.variable, c.value.c_str(), 1);
    if (std::string(c.variable) == "PGPASSFILE") setenv("PGSERVICEFILE", services.c_str(), 1);
    Outcome failure;
    auto session = connect(login("respdbtest", server.user, c.password), failure);
    unsetenv("PGSERVICEFILE");
    unsetenv("PGPASSFILE");
    setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(session) << failure.message;
    std::vector<db::TextRow> rows;
    EXPECT_FALSE(session->query_text("select 1", rows).failed());
  }
}

}  // namespace
