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
  return respdb::text_of("Error %d: %s\n\n%s\n\nUsage details are available from /fdsnws/station/1/\n\n"
                         "Request:\n%s\n\nRequest Submitted:\n%s\n\nService version:\n%.*s\n",
                         status, status_text(status), detail.c_str(), request_url.c_str(), submitted_utc.c_str(),
                         static_cast<int>(service_version.size()), service_version.data());
}

namespace {

// Hands a kept answer over in the pieces a streamed one comes in.
void send_body(const std::string& body, const respbuild::DocumentSink& sink) {
  constexpr std::size_t piece = 1 << 16;
  for (std::size_t at = 0; at < body.size(); at += piece) sink(std::string_view(body).substr(at, piece));
}

}  // namespace

std::optional<std::string> answer(const respdb::Settings& settings, const Request& request,
                                  const HeadHandler& on_head, const respbuild::DocumentSink& sink, Caching* caching) {
  respdb::db::ConnectOptions options;
  options.read_only = true;
  options.snapshot = true;
  respdb::db::Outcome failure;
  const std::optional<std::string> before = caching ? caching->marker.before() : std::nullopt;
  auto session = respdb::connect_with(settings, options, failure);
  if (!session) {
    // The reason names the server; the operator reads it, the client need not.
    std::fprintf(stderr, "respserve: cannot connect: %s\n", failure.message.c_str());
    on_head({503, "", "the database cannot be reached; try again later", ""});
    return std::nullopt;
  }
  std::string key, etag;
  if (caching) {
    if (const auto marker = caching->marker.within(*session, before)) {
      key = *marker + "\n" + caching->query;
      etag = entity_tag(key);
    }
  }
  bool head_sent = false;
  std::optional<std::string> ended;
  try {
    if (!etag.empty() && tag_matches(caching->if_none_match, etag)) {
      head_sent = true;
      on_head({304, "", "", etag});
    } else if (const auto kept = etag.empty() ? std::nullopt : caching->cache.find(key)) {
      head_sent = true;
      on_head({kept->status, kept->content_type, "", etag});
      send_body(kept->body, sink);
    } else {
      respbuild::Database db(*session);
      Inventory inventory(db, request);
      head_sent = true;
      if (inventory.empty()) {
        on_head({request.nodata, "", "no data matches the request", etag});
        if (!etag.empty()) caching->cache.keep(key, {request.nodata, "", ""});
      } else {
        CachedAnswer made{200, inventory.content_type(), ""};
        on_head({200, made.content_type, "", etag});
        // Kept as it streams while it is small enough.
        bool keeping = !etag.empty();
        ended = inventory.write(now_utc(), [&](std::string_view chunk) {
          keeping = keeping && made.body.size() + chunk.size() <= caching->cache.max_entry_bytes();
          if (keeping) made.body += chunk;
          sink(chunk);
        });
        if (keeping && !ended) caching->cache.keep(key, std::move(made));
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
