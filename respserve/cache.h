#pragma once
// Recent whole answers, each valid while the database holds what it held
// when the answer was made. The database's change marker is read inside the
// answer's own snapshot, so an answer and its marker always agree, and two
// processes that see the same database give the same answers.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "session.h"
#include "settings.h"

namespace respserve {

// What stands for the database's state. PostgreSQL: the transaction's
// snapshot, which says exactly which commits it sees; two snapshots that
// read alike see the same commits. SQLite: whether another connection
// committed, as one long-lived connection of this process sees it (PRAGMA
// data_version); read before the session opens and again once its read
// transaction holds, the two readings agree only when no commit fell in
// between.
class ChangeMarker {
 public:
  explicit ChangeMarker(const respdb::Settings& settings);
  ~ChangeMarker();
  ChangeMarker(const ChangeMarker&) = delete;
  ChangeMarker& operator=(const ChangeMarker&) = delete;

  // Read before the session opens (SQLite; empty on PostgreSQL); handed to
  // within().
  std::optional<std::string> before();
  // Begins the session's snapshot. Empty when the state cannot be told: the
  // answer is then neither cached nor tagged.
  std::optional<std::string> within(respdb::db::Session& session, const std::optional<std::string>& before);
  // The state now, read without an answer's session: on SQLite from the
  // long-lived connection, on PostgreSQL from a statement of a long-lived
  // read-only session (a few kept open, so that readers seldom wait for each
  // other). Equal to the state a kept answer was made on only when
  // nothing was committed since. Empty when it cannot be read.
  std::optional<std::string> now();
  // Whether now() reads a local file (SQLite), never waiting for a server.
  bool read_locally() const { return !sqlite_path_.empty(); }

 private:
  std::optional<std::string> sqlite_version();
  std::optional<std::string> postgresql_snapshot();
  void close_watcher();

  respdb::Settings settings_;
  std::string sqlite_path_;  // empty: PostgreSQL
  std::string process_;      // this process's readings are its own
  std::mutex mutex_;
  void* watcher_ = nullptr;  // sqlite3*
  void* reading_ = nullptr;  // sqlite3_stmt* of PRAGMA data_version, kept prepared
  unsigned long long watched_file_ = 0;
  // PostgreSQL, under mutex_: the reading sessions between two readings, and
  // how many are open, idle or reading.
  std::vector<std::unique_ptr<respdb::db::Session>> idle_sessions_;
  std::size_t open_sessions_ = 0;
  std::condition_variable session_free_;
};

// A kept answer's body in the pieces it was made in: kept without being
// copied whole, and sent from where it lies to every client that asks.
using Body = std::vector<std::string>;

struct CachedAnswer {
  int status = 200;
  std::string content_type;
  std::shared_ptr<const Body> body;  // null: no body
  std::size_t bytes = 0;
};

// The key of an answer: the database's state and the query as the client
// wrote it.
std::string cache_key(const std::string& state, const std::string& query);

// Bounded by the bytes of the bodies it holds; the least recently used go
// first. An answer is kept the second time its query is asked on one state,
// so that a query asked once, the most common kind, costs no memory beyond
// its streaming, however large its answer.
class AnswerCache {
 public:
  explicit AnswerCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Answers longer than this are streamed and never kept.
  std::size_t max_entry_bytes() const { return max_bytes_ / 4; }

  std::optional<CachedAnswer> find(const std::string& key);
  // Whether the answer of this key, now being made, is to be kept: true once
  // the key was asked before.
  bool worth_keeping(const std::string& key);
  void keep(const std::string& key, CachedAnswer answer);

 private:
  using Order = std::list<std::pair<std::string, CachedAnswer>>;
  std::mutex mutex_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  Order order_;  // most recently used first
  std::unordered_map<std::string, Order::iterator> entries_;
  std::unordered_set<std::uint64_t> asked_;  // hashes of keys asked once, forgotten in bulk
};

// The entity tag of an answer: the query and the marker, hashed.
std::string entity_tag(const std::string& key);

// Whether an If-None-Match header names this tag.
bool tag_matches(const std::string& if_none_match, const std::string& tag);

}  // namespace respserve
