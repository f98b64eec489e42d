// Rows sent under a parent row without waiting for it, and look-ups asked
// together, on SQLite and on the PostgreSQL test server named by
// RESPDB_TEST_PG_CONNECT (skipped without one). On PostgreSQL the parent is
// still in flight when its rows are sent, so its failure reaches them only
// when the pipeline is drained.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "test_database.h"

namespace {

namespace db = respdb::db;
namespace fs = std::filesystem;

const char* const insert_parent = "insert into parent_row(id) values (:b0)";
const char* const insert_child = "insert into child_row(parent_id,nb) values (:b0,:b1)";
const char* const find_parent = "select id into :b0  from parent_row where id=:b1";

class SessionBatch : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("respdb-session-batch-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    const db::ConnectOptions options = respdb::testing::test_database(GetParam(), directory_);
    if (options.alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
    db::Outcome failure;
    session_ = db::connect(options, failure);
    ASSERT_TRUE(session_) << failure.message;
    ASSERT_FALSE(session_
                     ->run_script("CREATE TEMP TABLE parent_row (id integer PRIMARY KEY); "
                                  "CREATE TEMP TABLE child_row (parent_id integer, nb integer)")
                     .failed());
    session_->on_completion([this](const db::Outcome& outcome) {
      completed_.push_back(!outcome.failed() ? "ok" : outcome.message == refusal_ ? "refused" : "failed");
    });
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped or failed, and session_ is then still
    // null.
    if (session_) session_->rollback();
    fs::remove_all(directory_);
  }

  std::int32_t children() {
    // Starts at -1, which no count can give, so a look-up that wrote nothing is not mistaken for
    // an empty table.
    std::int32_t count = -1;
    EXPECT_FALSE(session_->execute("select count(*) into :b0  from child_row", {{db::bind(count)}}).failed());
    return count;
  }

  // The session's own refusal of a row whose parent failed, worded as the
  // database refuses a row without its parent.
  const std::string refusal_ = "ORA-02291: integrity constraint violated on child_row - parent key not found";
  std::unique_ptr<db::Session> session_;
  std::vector<std::string> completed_;
  fs::path directory_;
};

TEST_P(SessionBatch, RowUnderAFailedParentIsRefusedInItsPlace) {
  std::int32_t one = 1, two = 2, first = 1, second = 2, third = 3;
  session_->send(insert_parent, {{db::bind(one)}});                                       // 0
  session_->send(insert_parent, {{db::bind(one)}});                                       // 1: the key again
  session_->send_under(1, insert_child, {{db::bind(one), db::bind(first)}});   // 2: under 1
  session_->send_under(0, insert_child, {{db::bind(one), db::bind(second)}});  // 3: under 0
  session_->send(insert_parent, {{db::bind(two)}});                                       // 4
  session_->send_under(4, insert_child, {{db::bind(two), db::bind(third)}});   // 5: under 4
  EXPECT_EQ(children(), 2);
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", "failed", "refused", "ok", "ok", "ok"}));
}

// The parent's failure is known before the row is sent, while a later row
// is still in flight: the refusal completes after that row, in its own place.
TEST_P(SessionBatch, RowUnderAParentKnownToHaveFailedCompletesInOrder) {
  std::int32_t one = 1, two = 2, first = 1;
  session_->send(insert_parent, {{db::bind(one)}});  // 0
  session_->send(insert_parent, {{db::bind(one)}});  // 1: the key again
  EXPECT_EQ(children(), 0);
  session_->send(insert_parent, {{db::bind(two)}});                            // 2
  session_->send_under(1, insert_child, {{db::bind(one), db::bind(first)}});  // 3: under 1
  EXPECT_EQ(children(), 0);
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", "failed", "ok", "refused"}));
  EXPECT_TRUE(session_->completed_failed(3));
  EXPECT_FALSE(session_->completed_failed(2));
}

TEST_P(SessionBatch, LookUpsTogetherAfterTheRowsSentBefore) {
  std::int32_t one = 1, two = 2, missing = 3;
  session_->send(insert_parent, {{db::bind(one)}});
  session_->send(insert_parent, {{db::bind(two)}});
  std::int32_t found_two = 0, found_missing = 0, found_one = 0;
  // The INTO variable is bound first, as :b0 stands before :b1. The keys are asked as 2, 3, 1, so
  // answers given in key order would show.
  const std::vector<db::Session::Query> queries = {{find_parent, {db::bind(found_two), db::bind(two)}},
                                                   {find_parent, {db::bind(found_missing), db::bind(missing)}},
                                                   {find_parent, {db::bind(found_one), db::bind(one)}}};
  const std::vector<db::Outcome> outcomes = session_->execute_together(queries);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].code, db::Code::ok);
  EXPECT_EQ(outcomes[1].code, db::Code::no_row);
  EXPECT_EQ(outcomes[2].code, db::Code::ok);
  EXPECT_EQ(found_two, 2);
  EXPECT_EQ(found_missing, 0);
  EXPECT_EQ(found_one, 1);
  // Two entries for two inserts: look-ups are not reported to the callback.
  EXPECT_EQ(completed_, (std::vector<std::string>{"ok", "ok"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionBatch, ::testing::Values("sqlite", "postgresql"));

}  // namespace
