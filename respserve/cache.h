#pragma once
// Recent whole answers, each valid while the database holds what it held
// when the answer was made. The database's change marker is read inside the
// answer's own snapshot, so an answer and its marker always agree, and two
// processes that see the same database give the same answers.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "session.h"
#include "settings.h"

namespace respserve {

// What stands for the database's state. PostgreSQL: the transaction's
// snapshot, which says exactly which commits it sees. SQLite: whether another
// connection committed, as one long-lived connection of this process sees
// it (PRAGMA data_version); read before the session opens and again once its
// read transaction holds, the two readings agree only when no commit fell in
// between.
class ChangeMarker {
 public:
  explicit ChangeMarker(const respdb::Settings& settings);
  ~ChangeMarker();
  ChangeMarker(const ChangeMarker&) = delete;
  ChangeMarker& operator=(const ChangeMarker&) = delete;

  // Read before the session opens; handed to within().
  std::optional<std::string> before();
  // Begins the session's snapshot. Empty when the state cannot be told: the
  // answer is then neither cached nor tagged.
  std::optional<std::string> within(respdb::db::Session& session, const std::optional<std::string>& before);

 private:
  std::optional<std::string> sqlite_version();

  std::string sqlite_path_;  // empty: PostgreSQL
  std::string process_;      // this process's readings are its own
  std::mutex mutex_;
  void* watcher_ = nullptr;  // sqlite3*
  unsigned long long watched_file_ = 0;
};

struct CachedAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Bounded by the bytes of the bodies it holds; the least recently used go first.
class AnswerCache {
 public:
  explicit AnswerCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Answers longer than this are streamed and never kept.
  std::size_t max_entry_bytes() const { return max_bytes_ / 8; }

  std::optional<CachedAnswer> find(const std::string& key);
  void keep(const std::string& key, CachedAnswer answer);

 private:
  using Order = std::list<std::pair<std::string, CachedAnswer>>;
  std::mutex mutex_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  Order order_;  // most recently used first
  std::unordered_map<std::string, Order::iterator> entries_;
};

// The entity tag of an answer: the query and the marker, hashed.
std::string entity_tag(const std::string& key);

// Whether an If-None-Match header names this tag.
bool tag_matches(const std::string& if_none_match, const std::string& tag);

}  // namespace respserve
