// respserve's cache: which answers it keeps and for how long it holds them,
// and the database state a kept answer is checked against, on SQLite and on
// the PostgreSQL test server named by RESPDB_TEST_PG_CONNECT (skipped
// without one).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cache.h"
#include "session.h"
#include "schema.h"
#include "settings.h"
#include "test_database.h"

namespace {

namespace db = respdb::db;
namespace fs = std::filesystem;
using respserve::AnswerCache;
using respserve::Body;
using respserve::CachedAnswer;
using respserve::ChangeMarker;

CachedAnswer answer_of(std::size_t bytes) {
  return {200, "text/plain", std::make_shared<const Body>(Body{std::string(bytes, 'x')}), bytes};
}

// A query is kept the second time it is asked; the least recently used go
// first once the bodies pass the bound; one over a quarter of it is never kept.
TEST(AnswerCache, KeepsRepeatedQueriesWithinItsBound) {
  AnswerCache cache(400);
  EXPECT_FALSE(cache.worth_keeping("a"));
  EXPECT_TRUE(cache.worth_keeping("a"));
  for (const char* key : {"a", "b", "c", "d"}) cache.keep(key, answer_of(100));
  ASSERT_TRUE(cache.find("a"));  // now the most recently used
  cache.keep("e", answer_of(100));
  EXPECT_FALSE(cache.find("b"));
  for (const char* key : {"a", "c", "d", "e"}) EXPECT_TRUE(cache.find(key)) << key;
  cache.keep("large", answer_of(101));
  EXPECT_FALSE(cache.find("large"));
  EXPECT_EQ(cache.find("e")->body->front(), std::string(100, 'x'));
}

class Marker : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("respdb-cache-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    options_ = respdb::testing::test_database(GetParam(), directory_);
    if (options_.alias.empty()) GTEST_SKIP() << "RESPDB_TEST_PG_CONNECT names no test server";
    commit([this](db::Session& session) {
      std::vector<db::TextRow> rows;
      if (session.query_text("select count(*) from D_Format", rows).failed()) {
        const bool sqlite = GetParam() == "sqlite";
        ASSERT_FALSE(session.run_script(sqlite ? respdb::schema::sqlite : respdb::schema::postgresql).failed());
      }
      ASSERT_FALSE(session.run_script("DROP TABLE IF EXISTS respserve_cache_probe").failed());
    });
    settings_.connect = options_.alias;
    settings_.user = options_.user;
    settings_.password = options_.password;
  }

  void TearDown() override { fs::remove_all(directory_); }

  template <typename Work>
  void commit(Work work) {
    db::Outcome failure;
    auto session = db::connect(options_, failure);
    ASSERT_TRUE(session) << failure.message;
    work(*session);
    ASSERT_FALSE(session->commit().failed());
  }

  // The state an answer's own session reads, as respserve reads it when it
  // makes the answer.
  std::optional<std::string> state_of_an_answer(ChangeMarker& marker) {
    db::ConnectOptions options = options_;
    options.read_only = options.snapshot = true;
    const std::optional<std::string> before = marker.before();
    db::Outcome failure;
    auto session = db::connect(options, failure);
    if (!session) return std::nullopt;
    return marker.within(*session, before);
  }

  fs::path directory_;
  db::ConnectOptions options_;
  respdb::Settings settings_;
};

// The state read now is the one an answer was made on until something is
// committed, so that a kept answer is found while it holds and never after.
TEST_P(Marker, ChangesWithEveryCommitAndOnlyThen) {
  ChangeMarker marker(settings_);
  const std::optional<std::string> made = state_of_an_answer(marker);
  ASSERT_TRUE(made);
  EXPECT_EQ(marker.now(), made);
  EXPECT_EQ(marker.now(), made);
  commit([](db::Session& session) {
    ASSERT_FALSE(session.run_script("CREATE TABLE respserve_cache_probe (n INTEGER)").failed());
  });
  const std::optional<std::string> after_create = marker.now();
  ASSERT_TRUE(after_create);
  EXPECT_NE(after_create, made);
  EXPECT_EQ(state_of_an_answer(marker), after_create);
  commit([](db::Session& session) { ASSERT_FALSE(session.run_script("DROP TABLE respserve_cache_probe").failed()); });
  const std::optional<std::string> after_drop = marker.now();
  EXPECT_NE(after_drop, after_create);
  EXPECT_NE(after_drop, made);
}

INSTANTIATE_TEST_SUITE_P(Backends, Marker, ::testing::Values("sqlite", "postgresql"));

}  // namespace
