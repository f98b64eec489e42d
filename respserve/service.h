#pragma once
// What the command line and the HTTP service share: the texts of the
// service's answers other than the inventory, and the answer to one request.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cache.h"
#include "session.h"
#include "request.h"
#include "settings.h"
#include "stationxml.h"

namespace respserve {

// The version of the FDSN station web service that the service implements.
constexpr std::string_view service_version = "1.1.0";

std::string now_utc();        // 2026-12-18T13:00:00Z
std::string now_utc_fine();   // 2026-12-18T13:00:00.123456Z, for error bodies

const char* status_text(int status);

// The plain-text body of an error answer, as the FDSN web services write it.
std::string error_body(int status, const std::string& detail, const std::string& request_url,
                       const std::string& submitted_utc);

// The head of an answer, known once the database has said what the request
// selects: 200 with its content type, the no-data status, or an error.
struct Head {
  int status = 200;
  std::string content_type;
  std::string detail;  // for an error: what went wrong
  std::string etag;    // empty: the answer is not tagged
};

// The service's cache, and what it needs of one request: the query as the
// client wrote it (the cache's key) and its If-None-Match header.
struct Caching {
  ChangeMarker& marker;
  AnswerCache& cache;
  std::string query;
  std::string if_none_match;
};

// What the cache holds for a request on the database's state read now: the
// head, 304 alone or that of a kept answer, and the kept answer.
struct Kept {
  Head head;
  std::optional<CachedAnswer> answer;
};
std::optional<Kept> find_kept(Caching& caching);

// One request against the database: opens its own read-only session on one
// snapshot, decides the head, then writes the body chunk by chunk. `on_head`
// runs once, before any chunk (an error head comes alone). Returns what ended
// a body early, if anything: the answer handed over is then not whole. A
// sink or head handler may throw to end the answer (the client went away).
// With `caching`, an answer made before on the same database state is handed
// over again without a session of its own, and one whose tag the client
// holds already gets 304 alone.
using HeadHandler = std::function<void(const Head&)>;
std::optional<std::string> answer(const respdb::Settings& settings, const Request& request,
                                  const HeadHandler& on_head, const respbuild::DocumentSink& sink,
                                  Caching* caching = nullptr);

}  // namespace respserve
