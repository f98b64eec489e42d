// The loaders' frame on SQLite and on the PostgreSQL test server named by
// RESPDB_TEST_PG_CONNECT (skipped without one): a fault of the program itself
// (here a statement given the wrong number of binds) ends the run with its
// report, the output held before it, a rollback and exit status 1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session.h"
#include "held_output.h"
#include "run.h"
#include "schema.h"
#include "test_database.h"
#include "text.h"

namespace {

namespace db = respdb::db;

namespace fs = std::filesystem;

using respdb::testing::environment;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const insert_unit = "insert into D_Unit(id,name,description) values (:b0,:b1,null )";

class Frame : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart. Both backends of one process get the
    // same name, so TearDown has to empty it between them.
    directory_ = fs::temp_directory_path() / ("respdb-frame-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    options_ = respdb::testing::test_database(GetParam(), directory_);
    // Skipping returns from SetUp at once, with previous_ still empty; TearDown runs all the same.
    if (options_.alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
    auto session = connect();
    std::vector<db::TextRow> rows;
    // The count only probes for the schema: a failed query means D_Format is absent, and the
    // script for this backend then creates it.
    if (session->query_text("select count(*) from D_Format", rows).failed()) {
      const bool sqlite = GetParam() == "sqlite";
      ASSERT_FALSE(session->run_script(sqlite ? respdb::schema::sqlite : respdb::schema::postgresql).failed());
    }
    // The schema has to be committed here, since the loader and units_named() work through
    // sessions of their own.
    ASSERT_FALSE(session->execute("COMMIT WORK RELEASE", {}).failed());
    ::setenv("RESPDB_CONNECT", options_.alias.c_str(), 1);
    ::setenv("RESPDB_USER", options_.user.empty() ? "vadrodba" : options_.user.c_str(), 1);
    ::setenv("RESPDB_PASSWORD", options_.password.c_str(), 1);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }

  void TearDown() override {
    // An empty previous_ means SetUp ended before changing directory. Otherwise the process must
    // leave the directory before it is removed.
    if (!previous_.empty()) fs::current_path(previous_);
    fs::remove_all(directory_);
  }

  std::unique_ptr<db::Session> connect() {
    db::Outcome failure;
    auto session = db::connect(options_, failure);
    EXPECT_TRUE(session) << failure.message;
    return session;
  }

  // Counts through a fresh session, so only committed rows are seen. The count comes back as text:
  // "0" means no such unit, while an empty string means the query gave no value.
  std::string units_named(const std::string& name) {
    std::vector<db::TextRow> rows;
    auto session = connect();
    EXPECT_FALSE(session->query_text("select count(*) from D_Unit where name='" + name + "'", rows).failed());
    session->execute("ROLLBACK WORK RELEASE", {});
    return rows.empty() || rows[0].empty() ? "" : rows[0][0].value_or("");
  }

  // The loader run from a command line of its name alone; `console` gets
  // what it wrote to standard output.
  static int run_frameload(const respdb::Program& program, const respdb::RecordHandler& handle,
                           std::string& console) {
    char program_name[] = "frameload";
    char* argv[] = {program_name, nullptr};
    testing::internal::CaptureStdout();
    const int status = respdb::run_loader(1, argv, program, handle);
    console = testing::internal::GetCapturedStdout();
    return status;
  }

  db::ConnectOptions options_;
  fs::path directory_, previous_;
};

TEST_P(Frame, InternalErrorIsReportedAndRolledBack) {
  std::ofstream("frame.tbl") << "FIRST\nSECOND\nTHIRD\n";
  const respdb::Program program{"frameload", "frame.tbl", "a loader with a fault", {"FIRST", "SECOND", "THIRD"}};
  std::string name = "FRAMEUNIT";
  std::int32_t id = 987654;
  auto handle = [&](respdb::Run& run, const respdb::Line& line) {
    run.echo("\n " + line.text);
    if (line.number == 1) run.modify(insert_unit, {db::bind(id), db::bind(name)});
    if (line.number == 2) run.modify(insert_unit, {db::bind(id)});  // the fault: one bind short
    run.echo("\n not reached");
  };
  std::string console;
  const int status = run_frameload(program, handle, console);

  EXPECT_EQ(status, 1);
  const std::string report_start = "\n Error [frame.tbl, line 2, internal error: statement takes 2 binds, given 1: ";
  const std::string report_end = "; nothing of this run was committed].\n\n";
  const std::string log = contents("Error.log");
  EXPECT_EQ(log.rfind(report_start, 0), 0u) << log;
  EXPECT_TRUE(log.ends_with(report_end)) << log;
  EXPECT_EQ(console, "\n Connected to ORACLE as user: " + environment("RESPDB_USER") + "\n\n FIRST\n not reached\n SECOND" +
                         log);
  EXPECT_EQ(units_named(name), "0");
}

// The report of the station epochs that use parts a replacement takes away:
// each use its row names, in the rows' order, but none the replacement keeps;
// a record whose parts are all kept goes on. Units stand in for the uses:
// description, name, name and id for net, sta, ondate and the part. The units
// the first line stores are rolled back with the run.
TEST_P(Frame, RemovedPartsNameEveryUseNotKept) {
  std::ofstream("frame.tbl") << "KEPT\nTAKEN\n";
  const respdb::Program program{"frameload", "frame.tbl", "a loader that replaces", {"KEPT", "TAKEN"}};
  const char* const uses = "select name ,description ,name ,id  from D_Unit where id>:b0 order by id";
  std::int32_t first = 987700, id = 0;
  auto handle = [&](respdb::Run& run, const respdb::Line& line) {
    const respdb::Fields fields = run.fields(line);
    const bool taken = fields.keyword() == "TAKEN";
    if (!taken)
      for (std::string name : {"RPART1", "RPART2", "RPART3"}) {
        std::string net = "XX";
        id = first + (name.back() - '0');
        run.modify("insert into D_Unit(id,name,description) values (:b0,:b1,:b2)",
                   {db::bind(id), db::bind(name), db::bind(net)});
      }
    respdb::refuse_removed_parts(run, fields, "nb_unit", "units", uses, {db::bind(first)}, {db::bind(id)},
                                 [&]() -> std::optional<std::string> {
                                   if (!taken || id == first + 2) return std::nullopt;
                                   return respdb::text_of("unit %d", id);
                                 });
    run.echo("\n all kept");
  };
  std::string console;
  const int status = run_frameload(program, handle, console);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(contents("Error.log"),
            "\n Error [frame.tbl, line 2, nb_unit: the replacement takes away units that stored station epochs use: "
            "XX.RPART1 RPART1 (unit 987701), XX.RPART3 RPART3 (unit 987703)].\n\n");
  EXPECT_NE(console.find("\n all kept"), std::string::npos) << console;
  EXPECT_EQ(units_named("RPART1"), "0");
}

// The held output over sinks of its own: text behind a statement in flight
// waits for it; a failed statement's report takes its place on both sinks; a
// statement that ends the run drops what was held behind it.
TEST(HeldOutput, TextWaitsForTheStatementsAheadOfIt) {
  std::string console, log;
  respdb::HeldOutput output([&](std::string_view text) { console += text; },
                            [&](std::string_view text) { log += text; });
  output.console("a");
  output.hold_place();
  output.console("b");
  output.log("c");
  output.hold_place();
  output.console("d");
  output.hold_place();
  output.console("e");
  EXPECT_EQ(console, "a");
  EXPECT_EQ(log, "");

  // Completes the oldest place without a report: "b" and "c" come out, but "d" still waits behind
  // the second place.
  output.release_place();
  EXPECT_EQ(console, "ab");
  EXPECT_EQ(log, "c");

  output.fill_place("R", false);
  EXPECT_EQ(console, "abRd");
  EXPECT_EQ(log, "cR");

  // The true flag ends the run: "L" reaches both sinks and "e" is dropped. No place is left, so
  // "f" is written straight away.
  output.fill_place("L", true);
  output.console("f");
  EXPECT_EQ(console, "abRdLf");
  EXPECT_EQ(log, "cRL");
}

// With a null log sink, logged text is discarded. drop_places() gives up the waiting places but
// not the console text behind them, so "a" and "b" still appear, in order, before "c".
TEST(HeldOutput, WithoutALogAndWithPlacesThatNeverComplete) {
  std::string console;
  respdb::HeldOutput output([&](std::string_view text) { console += text; }, nullptr);
  output.hold_place();
  output.console("a");
  output.log("dropped");
  output.hold_place();
  output.console("b");
  output.drop_places();
  output.console("c");
  EXPECT_EQ(console, "abc");
}

// These strings are what GetParam() returns; SetUp compares them to choose the schema script.
INSTANTIATE_TEST_SUITE_P(Backends, Frame, ::testing::Values("sqlite", "postgresql"));

}  // namespace
