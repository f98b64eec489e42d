#include "cache.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>

#include "text.h"

namespace respserve {

ChangeMarker::ChangeMarker(const respdb::Settings& settings) : settings_(settings) {
  constexpr std::string_view sqlite_prefix = "sqlite:";
  if (settings.connect.starts_with(sqlite_prefix)) sqlite_path_ = settings.connect.substr(sqlite_prefix.size());
  std::random_device random;
  process_ = respdb::text_of("%08x%08x", random(), random());
}

ChangeMarker::~ChangeMarker() { close_watcher(); }

void ChangeMarker::close_watcher() {
  sqlite3_finalize(static_cast<sqlite3_stmt*>(reading_));
  sqlite3_close(static_cast<sqlite3*>(watcher_));
  reading_ = watcher_ = nullptr;
}

std::optional<std::string> ChangeMarker::before() {
  if (sqlite_path_.empty()) return std::nullopt;
  return sqlite_version();
}

std::optional<std::string> ChangeMarker::now() {
  if (sqlite_path_.empty()) return postgresql_snapshot();
  return sqlite_version();
}

namespace {

std::optional<std::string> snapshot_of(respdb::db::Session& session) {
  std::vector<respdb::db::TextRow> rows;
  if (session.query_text("SELECT pg_current_snapshot()::text", rows).failed() || rows.empty() || rows[0].empty() ||
      !rows[0][0])
    return std::nullopt;
  return "postgresql " + *rows[0][0];
}

}  // namespace

std::optional<std::string> ChangeMarker::within(respdb::db::Session& session,
                                                const std::optional<std::string>& before) {
  if (sqlite_path_.empty()) return snapshot_of(session);
  // Any read begins the read transaction, and with it the snapshot.
  std::vector<respdb::db::TextRow> rows;
  if (session.query_text("SELECT count(*) FROM sqlite_master", rows).failed()) return std::nullopt;
  const std::optional<std::string> after = sqlite_version();
  if (!before || before != after) return std::nullopt;
  return after;
}

// The session is READ COMMITTED, so each statement sees the commits made
// before it. At most `reading_sessions` are open, so that the service's own
// sessions keep the server's connections; a reader finding them all busy
// waits for one, a round trip at most. A session that fails is dropped; the
// next reading connects anew.
std::optional<std::string> ChangeMarker::postgresql_snapshot() {
  constexpr std::size_t reading_sessions = 4;
  std::unique_ptr<respdb::db::Session> session;
  {
    std::unique_lock lock(mutex_);
    session_free_.wait(lock, [&] { return !idle_sessions_.empty() || open_sessions_ < reading_sessions; });
    if (!idle_sessions_.empty()) {
      session = std::move(idle_sessions_.back());
      idle_sessions_.pop_back();
    } else {
      ++open_sessions_;
    }
  }
  if (!session) {
    respdb::db::ConnectOptions options;
    options.read_only = true;
    respdb::db::Outcome failure;
    session = respdb::connect_with(settings_, options, failure);
  }
  std::optional<std::string> snapshot = session ? snapshot_of(*session) : std::nullopt;
  std::lock_guard lock(mutex_);
  if (snapshot) idle_sessions_.push_back(std::move(session));
  else --open_sessions_;
  session_free_.notify_one();
  return snapshot;
}

// A file put in the place of the watched one (a database made anew) is
// watched from then on; its readings start afresh, so the file is part of them.
std::optional<std::string> ChangeMarker::sqlite_version() {
  struct stat file {};
  if (stat(sqlite_path_.c_str(), &file) != 0) return std::nullopt;
  const auto file_id = static_cast<unsigned long long>(file.st_ino) ^ (static_cast<unsigned long long>(file.st_dev) << 40);
  std::lock_guard lock(mutex_);
  if (watcher_ && watched_file_ != file_id) close_watcher();
  if (!watcher_) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(sqlite_path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return std::nullopt;
    }
    sqlite3_busy_timeout(db, 1000);
    watcher_ = db;
    reading_ = statement;
    watched_file_ = file_id;
  }
  // Each step is a read transaction of its own, so the reading is current.
  auto* statement = static_cast<sqlite3_stmt*>(reading_);
  std::optional<std::string> version;
  if (sqlite3_step(statement) == SQLITE_ROW)
    version = respdb::text_of("sqlite %s %llx %lld", process_.c_str(), file_id,
                              static_cast<long long>(sqlite3_column_int64(statement, 0)));
  sqlite3_reset(statement);
  return version;
}

std::string cache_key(const std::string& state, const std::string& query) { return state + "\n" + query; }

std::optional<CachedAnswer> AnswerCache::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  // Splicing relinks the node without moving it, so the iterator in entries_ stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

namespace {

// FNV-1a, 64 bits: the same in every process.
std::uint64_t hash_of(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

// Keys asked once that are remembered; past it, all are forgotten at once.
constexpr std::size_t asked_limit = 16384;

}  // namespace

bool AnswerCache::worth_keeping(const std::string& key) {
  const std::uint64_t hash = hash_of(key);
  std::lock_guard lock(mutex_);
  if (asked_.erase(hash) != 0) return true;
  if (asked_.size() >= asked_limit) asked_.clear();
  asked_.insert(hash);
  return false;
}

void AnswerCache::keep(const std::string& key, CachedAnswer answer) {
  if (answer.bytes > max_entry_bytes()) return;
  std::lock_guard lock(mutex_);
  if (entries_.contains(key)) return;
  bytes_ += answer.bytes;
  order_.emplace_front(key, std::move(answer));
  entries_.emplace(key, order_.begin());
  while (bytes_ > max_bytes_ && !order_.empty()) {
    bytes_ -= order_.back().second.bytes;
    entries_.erase(order_.back().first);
    order_.pop_back();
  }
}

std::string entity_tag(const std::string& key) {
  return respdb::text_of("\"%016llx\"", static_cast<unsigned long long>(hash_of(key)));
}

bool tag_matches(const std::string& if_none_match, const std::string& tag) {
  std::size_t at = 0;
  while (at <= if_none_match.size()) {
    std::size_t end = if_none_match.find(',', at);
    if (end == std::string::npos) end = if_none_match.size();
    std::string_view one(if_none_match.data() + at, end - at);
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
    // The comparison is weak: W/"a" matches the tag "a".
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == "*" || one == tag) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace respserve
