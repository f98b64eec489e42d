/*
 * Answers one request, from the cache when it can and from the database otherwise, and makes the
 * texts of error answers. The cached path runs first and opens no session here; failing that, a
 * read-only snapshot session gives the database state for the cache key, then the head, then the
 * body, which streams to the sink while a copy is gathered for the cache. Once the head is out its
 * status cannot change, so a later failure shows only in the return value.
 */
#include "service.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <exception>

#include "database.h"
#include "inventory.h"
#include "text.h"

namespace respserve {
namespace {

std::string utc_text(bool fine) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::string out = text;
  if (fine) out += respdb::text_of(".%06ld", static_cast<long>(now.tv_usec));
  return out + "Z";
}

}  // namespace

std::string now_utc() { return utc_text(false); }
std::string now_utc_fine() { return utc_text(true); }

const char* status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Error";
}

std::string error_body(int status, const std::string& detail, const std::string& request_url,
                       const std::string& submitted_utc) {
  // service_version is a string_view, which promises no terminating zero, so %.*s is given its
  // length as an int.
  return respdb::text_of("Error %d: %s\n\n%s\n\nUsage details are available from /fdsnws/station/1/\n\n"
                         "Request:\n%s\n\nRequest Submitted:\n%s\n\nService version:\n%.*s\n",
                         status, status_text(status), detail.c_str(), request_url.c_str(), submitted_utc.c_str(),
                         static_cast<int>(service_version.size()), service_version.data());
}

// Nullopt sends the caller on to the database: there was no state marker, or nothing is kept under
// the key. The client's tag is compared before the cache lookup, so a match gives 304 even when
// the body is not kept.
std::optional<Kept> find_kept(Caching& caching) {
  const std::optional<std::string> state = caching.marker.now();
  if (!state) return std::nullopt;
  const std::string key = cache_key(*state, caching.query);
  const std::string etag = entity_tag(key);
  if (tag_matches(caching.if_none_match, etag)) return Kept{{304, "", "", etag}, std::nullopt};
  std::optional<CachedAnswer> answer = caching.cache.find(key);
  if (!answer) return std::nullopt;
  const std::string detail = answer->status == 200 ? "" : "no data matches the request";
  // The head reads its fields from answer before the move, since a braced list is evaluated left
  // to right.
  return Kept{{answer->status, answer->content_type, detail, etag}, std::move(answer)};
}

namespace {

// Hands a kept answer over in the pieces it was made in.
void send_body(const CachedAnswer& kept, const respbuild::DocumentSink& sink) {
  // A no-data answer is kept with a null body.
  if (kept.body)
    for (const std::string& piece : *kept.body) sink(piece);
}

// A kept answer, or 304 alone, handed over; false when there is neither.
bool answer_kept(Caching& caching, const HeadHandler& on_head, const respbuild::DocumentSink& sink) {
  const std::optional<Kept> kept = find_kept(caching);
  if (!kept) return false;
  on_head(kept->head);
  if (kept->answer) send_body(*kept->answer, sink);
  return true;
}

}  // namespace

std::optional<std::string> answer(const respdb::Settings& settings, const Request& request,
                                  const HeadHandler& on_head, const respbuild::DocumentSink& sink, Caching* caching) {
  if (caching && answer_kept(*caching, on_head, sink)) return std::nullopt;
  respdb::db::ConnectOptions options;
  options.read_only = true;
  options.snapshot = true;
  respdb::db::Outcome failure;
  // Read before the session opens and handed to within() afterwards, so this line must stay above
  // connect_with.
  const std::optional<std::string> before = caching ? caching->marker.before() : std::nullopt;
  auto session = respdb::connect_with(settings, options, failure);
  if (!session) {
    // The reason names the server; the operator reads it, the client need not.
    std::fprintf(stderr, "respserve: cannot connect: %s\n", failure.message.c_str());
    on_head({503, "", "the database cannot be reached; try again later", ""});
    return std::nullopt;
  }
  // Both stay empty without caching or without a marker. An empty etag then rules out 304 and
  // keeping, and so also guards the caching pointer, which is used below only where the etag is
  // known to be non-empty.
  std::string key, etag;
  if (caching) {
    if (const auto marker = caching->marker.within(*session, before)) {
      key = cache_key(*marker, caching->query);
      etag = entity_tag(key);
    }
  }
  bool head_sent = false;
  std::optional<std::string> ended;
  try {
    if (!etag.empty() && tag_matches(caching->if_none_match, etag)) {
      head_sent = true;
      on_head({304, "", "", etag});
    } else {
      respbuild::Database db(*session);
      Inventory inventory(db, request);
      // Set before on_head, so a DatabaseFailure from here on cannot cause a second head; one
      // thrown while the inventory is built still becomes a 500.
      head_sent = true;
      const bool worth_keeping = !etag.empty() && caching->cache.worth_keeping(key);
      if (inventory.empty()) {
        on_head({request.nodata, "", "no data matches the request", etag});
        if (worth_keeping) caching->cache.keep(key, {request.nodata, "", nullptr, 0});
      } else {
        on_head({200, inventory.content_type(), "", etag});
        // Kept as it streams while it is small enough.
        auto body = std::make_shared<Body>();
        std::size_t bytes = 0;
        bool keeping = worth_keeping;
        ended = inventory.write(now_utc(), [&](std::string_view chunk) {
          // With a limit of 1000 bytes and 900 gathered, a chunk of 200 drops the copy for good;
          // the client still gets the chunk.
          if (keeping && bytes + chunk.size() > caching->cache.max_entry_bytes()) {
            keeping = false;
            body.reset();
          }
          if (keeping) {
            body->emplace_back(chunk);
            bytes += chunk.size();
          }
          sink(chunk);
        });
        // A body that ended early is not kept, or later requests would be given the cut document
        // as a whole one.
        if (keeping && !ended) caching->cache.keep(key, {200, inventory.content_type(), std::move(body), bytes});
      }
    }
  } catch (const respdb::DatabaseFailure& failed) {
    std::fprintf(stderr, "respserve: database error: %s\n", failed.outcome.message.c_str());
    if (!head_sent) on_head({500, "", "the database failed to answer", ""});
    ended = "database error: " + failed.outcome.message;
  }
  session->rollback();
  return ended;
}

}  // namespace respserve
