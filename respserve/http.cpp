/*
 * Serves the station queries, the curves and the web view over HTTP with libmicrohttpd, from
 * start-up to an orderly stop on a signal. Small answers are made whole on the connection's
 * thread. A station query is first looked up in the cache, where that needs no server, and
 * otherwise made by a detached thread that passes a head and then chunks through an Exchange,
 * while the connection is suspended whenever it has nothing to send. The Exchange is shared by
 * both threads and guarded by its mutex; Server counts requests and running answers so that
 * shutdown can wait for them. Where both locks are held, active_mutex_ is taken before an
 * Exchange's mutex, an order that new code must keep to avoid a deadlock.
 */
#include "http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "curves_answer.h"
#include "pages.h"
#include "request.h"
#include "service.h"
#include "text.h"
#include "view.h"

namespace respserve {
namespace {

using Clock = std::chrono::steady_clock;
using respdb::text_of;

// Ends in a slash, so resource names are appended directly; handle() also accepts it without the
// slash.
constexpr std::string_view base_path = "/fdsnws/station/1/";

// Thrown into an answer that nobody reads any more.
struct Abandoned {};

// One request, from its first byte to the last byte of its answer. The
// answer is made on a thread of its own and handed to the connection's
// thread chunk by chunk; the connection is suspended while it waits.
struct Exchange {
  MHD_Connection* connection = nullptr;
  Clock::time_point started = Clock::now();
  // The time limit counts from the first call for the request, so a slow upload uses up part of
  // it.
  Clock::time_point deadline;
  std::string method, url, request_line, client;
  std::string body;
  std::string query, if_none_match;  // for the cache
  bool body_too_large = false;
  // Tells handle() that a producer is already at work, so the next call must queue the head and
  // not parse the request again.
  bool started_answer = false;

  // Guards the fields below, which the connection's thread, the producer and the watcher share.
  std::mutex mutex;
  std::condition_variable room;  // the answering thread waits for the reader
  // Set once, by whichever comes first: the producer's head, or a 503 at the time limit. Later
  // heads are dropped.
  std::optional<Head> head;
  std::deque<std::string> chunks;
  // The chunk being sent and how far it has gone; it has already left chunks, so it no longer
  // counts against the producer's limit.
  std::string current;
  std::size_t current_at = 0;
  bool done = false, ended_early = false, abandoned = false, suspended = false;
  int status = 0;
  std::uint64_t bytes = 0;

  // With the mutex held: the connection runs again if it waits.
  void wake() {
    // Clearing the flag first means a second wake() before the next suspension does nothing, so
    // each suspension is matched by one resume.
    if (suspended) {
      suspended = false;
      MHD_resume_connection(connection);
    }
  }
};

class Server {
 public:
  Server(const respdb::Settings& settings, const ServerOptions& options)
      : settings_(settings), options_(options), marker_(settings), cache_(options.cache_bytes) {}

  bool run();

  MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* upload_data,
                    std::size_t* upload_data_size, void** state);
  void completed(std::shared_ptr<Exchange>* exchange);

 private:
  MHD_Result respond(Exchange& e, int status, const std::string& type, const std::string& body,
                     const std::string& etag = "");
  MHD_Result error(Exchange& e, int status, const std::string& detail);
  MHD_Result start_answer(const std::shared_ptr<Exchange>& e, Request request);
  std::optional<MHD_Result> answer_from_cache(Exchange& e);
  MHD_Result respond_kept(Exchange& e, const CachedAnswer& kept, const std::string& etag);
  MHD_Result respond_without_body(Exchange& e, const Head& head);
  MHD_Result queue_head(const std::shared_ptr<Exchange>& e);
  void produce(std::shared_ptr<Exchange> e, Request request);
  void watch();
  void log(const Exchange& e);

  // Held by reference: settings and options must outlive run(), as the detached producers read
  // them too.
  const respdb::Settings& settings_;
  const ServerOptions& options_;
  ChangeMarker marker_;
  AnswerCache cache_;
  FILE* log_ = stderr;
  std::mutex log_mutex_;
  std::mutex active_mutex_;
  std::condition_variable active_changed_;
  // Holds an Exchange until its producer is finished, which may be after the client has gone and
  // the request has completed.
  std::set<std::shared_ptr<Exchange>> active_;  // answers being made
  std::size_t in_flight_ = 0;                   // requests begun and not completed (under active_mutex_)
  std::atomic<bool> stopping_{false};
};

// The library takes plain functions; the server pointer is the one given to MHD_start_daemon in
// run().
MHD_Result on_request(void* server, MHD_Connection* connection, const char* url, const char* method,
                      const char*, const char* upload_data, std::size_t* upload_data_size, void** state) {
  return static_cast<Server*>(server)->handle(connection, url, method, upload_data, upload_data_size, state);
}

void on_completed(void* server, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  // The state is null if the request ended before handle() was called for it; there is then
  // nothing to release or count.
  if (*state) static_cast<Server*>(server)->completed(static_cast<std::shared_ptr<Exchange>*>(*state));
  *state = nullptr;
}

// Called by the library when it can send more of a streamed body. It copies from the current
// chunk, moves to the next one when that is used up, and suspends the connection when none is
// ready.
ssize_t read_answer(void* cls, std::uint64_t, char* buffer, std::size_t max) {
  Exchange& e = **static_cast<std::shared_ptr<Exchange>*>(cls);
  std::lock_guard lock(e.mutex);
  // A loop, not a single step, so that empty chunks are passed over: returning 0 bytes without
  // suspending would make the library ask again at once.
  while (e.current_at == e.current.size() && !e.chunks.empty()) {
    e.current = std::move(e.chunks.front());
    e.current_at = 0;
    e.chunks.pop_front();
    // Taking a chunk off the queue is what makes room for a producer waiting in sink.
    e.room.notify_all();
  }
  if (e.current_at < e.current.size()) {
    // With max 40000, a chunk of 100000 bytes goes out in three calls: 40000, 40000 and 20000.
    const std::size_t n = std::min(max, e.current.size() - e.current_at);
    std::memcpy(buffer, e.current.data() + e.current_at, n);
    e.current_at += n;
    e.bytes += n;
    return static_cast<ssize_t>(n);
  }
  // Tested after the chunks, so what was queued before the end is still sent. An early end is
  // reported as an error, so the client does not take a cut answer for a whole one.
  if (e.done) return e.ended_early ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
  // Flag and suspension are set under the same mutex that wake() needs, so a chunk arriving now
  // cannot slip in between and leave the connection asleep.
  e.suspended = true;
  MHD_suspend_connection(e.connection);
  return 0;
}

// Drops the response's own share of the Exchange; the request's state and the producer hold theirs
// separately.
void free_answer(void* cls) { delete static_cast<std::shared_ptr<Exchange>*>(cls); }

MHD_Result collect_argument(void* into, MHD_ValueKind, const char* key, const char* value) {
  // An argument without an equals sign has a null value and is kept as an empty string.
  static_cast<Parameters*>(into)->emplace_back(key, value ? value : "");
  return MHD_YES;
}

std::string client_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "-";
  char text[INET6_ADDRSTRLEN] = "-";
  const sockaddr* a = info->client_addr;
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

// The library calls this several times for one request: first with the headers, then for each
// piece of the body, then once with no data left, and again after a resume if no response was
// queued. The state pointer and started_answer tell these calls apart.
MHD_Result Server::handle(MHD_Connection* connection, const char* url, const char* method, const char* upload_data,
                          std::size_t* upload_data_size, void** state) {
  // First call: nothing is answered yet, only the Exchange set up. The count raised here is
  // lowered in completed().
  if (!*state) {
    auto e = std::make_shared<Exchange>();
    e->connection = connection;
    e->method = method;
    e->url = url;
    e->client = client_address(connection);
    e->deadline = e->started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options_.time_limit_seconds));
    *state = new std::shared_ptr<Exchange>(e);
    std::lock_guard lock(active_mutex_);
    ++in_flight_;
    return MHD_YES;
  }
  const std::shared_ptr<Exchange>& e = *static_cast<std::shared_ptr<Exchange>*>(*state);
  if (*upload_data_size != 0) {
    // A body over the limit is still read to its end, without storing the piece that exceeds it;
    // the 413 follows once the upload is over.
    if (e->body.size() + *upload_data_size > options_.max_body_bytes) e->body_too_large = true;
    else e->body.append(upload_data, *upload_data_size);
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (e->started_answer) return queue_head(e);

  Parameters parameters;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect_argument, &parameters);
  std::string query;
  // Rebuilt from the parsed arguments in the order they came: a&b=1 becomes a=&b=1. It serves the
  // log, the length limit and the cache key.
  for (const auto& [key, value] : parameters) query += (query.empty() ? "" : "&") + key + "=" + value;
  e->request_line = e->method + " " + e->url + (query.empty() ? "" : "?" + query);
  if (query.size() > options_.max_query_bytes)
    return error(*e, 414, text_of("the query is longer than %zu bytes", options_.max_query_bytes));
  if (e->body_too_large)
    return error(*e, 413, text_of("the request body is longer than %zu bytes", options_.max_body_bytes));

  const std::string path = e->url;
  const bool get = e->method == "GET" || e->method == "HEAD";
  if (path == std::string(base_path) + "query") {
    Request request;
    std::optional<std::string> wrong;
    if (e->method == "POST") {
      if (!parameters.empty()) wrong = "a POST request takes its parameters in its body, not in the URL";
      else wrong = read_post_body(e->body, request);
    } else if (get) {
      wrong = read_parameters(parameters, request);
    } else {
      return error(*e, 405, "the query takes GET or POST");
    }
    if (wrong) return error(*e, 400, *wrong);
    // The method is part of the key, so a POST body and a URL query with the same text stay apart.
    // HEAD shares the key of GET.
    e->query = e->method == "POST" ? "POST\n" + e->body : "GET\n" + query;
    const char* if_none_match = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    e->if_none_match = if_none_match ? if_none_match : "";
    // Must come after both cache fields are set, since the lookup reads them.
    if (const auto answered = answer_from_cache(*e)) return *answered;
    return start_answer(e, std::move(request));
  }
  if (!get) return error(*e, 405, e->method + " is not served here; use GET");
  if (path == curves_path) {
    // A small answer, made whole before its head: on this connection's thread.
    CurvesRequest request;
    if (auto wrong = read_curves_parameters(parameters, request)) return error(*e, 400, *wrong);
    const CurvesAnswer answer = curves_answer(settings_, request);
    if (answer.status != 200) return error(*e, answer.status, answer.text);
    return respond(*e, 200, "application/json", answer.text);
  }
  if (path.starts_with(view_path)) {
    // The web view's pages are small and made whole: on this connection's thread.
    const ViewAnswer page = view_answer(settings_, std::string_view(path).substr(view_path.size()), parameters);
    if (page.status != 200) return error(*e, page.status, page.body);
    return respond(*e, 200, page.content_type, page.body);
  }
  if (path == std::string(base_path) + "version") return respond(*e, 200, "text/plain", std::string(service_version) + "\n");
  if (path == std::string(base_path) + "application.wadl") return respond(*e, 200, "application/xml", wadl_document());
  // The base path with its slash, without it, and the bare root lead to the same page.
  if (path == base_path || path == base_path.substr(0, base_path.size() - 1) || path == "/")
    return respond(*e, 200, "text/html; charset=utf-8", service_page());
  return error(*e, 404, "no such resource: " + path + " (the service is at " + std::string(base_path) + ")");
}

MHD_Result Server::respond(Exchange& e, int status, const std::string& type, const std::string& body,
                           const std::string& etag) {
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!type.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
  if (!etag.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, etag.c_str());
  const MHD_Result queued = MHD_queue_response(e.connection, static_cast<unsigned>(status), response);
  // Gives up this function's reference; a queued response is kept alive by the library until it is
  // sent.
  MHD_destroy_response(response);
  std::lock_guard lock(e.mutex);
  e.status = status;
  e.bytes = body.size();
  return queued;
}

MHD_Result Server::error(Exchange& e, int status, const std::string& detail) {
  // The body quotes request_line, which handle() therefore builds before its first check that can
  // fail.
  return respond(e, status, "text/plain; charset=utf-8", error_body(status, detail, e.request_line, now_utc_fine()));
}

// Hands the request to a thread of its own and puts the connection to sleep. The library calls
// handle() again after the resume, and that call reaches queue_head().
MHD_Result Server::start_answer(const std::shared_ptr<Exchange>& e, Request request) {
  {
    // Entered before the thread starts, so that shutdown cannot miss it and the watcher applies
    // the time limit from the outset.
    std::lock_guard lock(active_mutex_);
    active_.insert(e);
  }
  e->started_answer = true;
  {
    std::lock_guard lock(e->mutex);
    // The watcher may already have set a 503 if the upload used up the time; suspending then would
    // leave nobody to wake the connection.
    if (!e->head) {
      e->suspended = true;
      MHD_suspend_connection(e->connection);
    }
  }
  // The thread gets its own share of the Exchange, so it can outlast the connection. It is
  // detached: run() waits for active_ to empty instead of joining it.
  std::thread(&Server::produce, this, e, std::move(request)).detach();
  return MHD_YES;
}

// A repeated query, answered on the connection's own thread where the
// database's state is read from a local file (SQLite): a kept answer or a 304
// then costs no connect, no snapshot and no thread. The state read now is the
// one the answer's key names only if nothing was committed since the answer
// was made, so a kept answer never outlives a commit. A server's state is
// read on the answer's thread, so that a slow server holds no connection's
// thread.
std::optional<MHD_Result> Server::answer_from_cache(Exchange& e) {
  if (!marker_.read_locally()) return std::nullopt;
  Caching caching{marker_, cache_, e.query, e.if_none_match};
  const std::optional<Kept> kept = find_kept(caching);
  // Nothing kept: the caller goes on to make the answer.
  if (!kept) return std::nullopt;
  // Covers a 304, where the client already holds the answer, and kept answers that have no body to
  // send.
  if (!kept->answer || !kept->answer->body || kept->head.status != 200) return respond_without_body(e, kept->head);
  return respond_kept(e, *kept->answer, kept->head.etag);
}

void release_body(void* body) { delete static_cast<std::shared_ptr<const Body>*>(body); }

// The kept body is sent from where it lies; the response holds a share of
// it, so the cache may drop it meanwhile.
MHD_Result Server::respond_kept(Exchange& e, const CachedAnswer& kept, const std::string& etag) {
  std::vector<MHD_IoVec> pieces;
  pieces.reserve(kept.body->size());
  for (const std::string& piece : *kept.body) pieces.push_back({piece.data(), piece.size()});
  // On the heap because the library hands it to release_body when the response is destroyed.
  auto* share = new std::shared_ptr<const Body>(kept.body);
  MHD_Response* response =
      MHD_create_response_from_iovec(pieces.data(), static_cast<unsigned>(pieces.size()), release_body, share);
  // Without a response the library will not call release_body, so the share is released here.
  if (!response) {
    release_body(share);
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kept.content_type.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, etag.c_str());
  const MHD_Result queued = MHD_queue_response(e.connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  std::lock_guard lock(e.mutex);
  e.status = 200;
  e.bytes = kept.bytes;
  return queued;
}

// A head that comes alone: no data, 304, or an error.
MHD_Result Server::respond_without_body(Exchange& e, const Head& head) {
  // These statuses carry no body by the rules of HTTP, so no error text is written, but the tag
  // still goes out.
  if (head.status == 204 || head.status == 304) return respond(e, head.status, "", "", head.etag);
  return error(e, head.status, head.detail);
}

// Called again once the head is known.
MHD_Result Server::queue_head(const std::shared_ptr<Exchange>& e) {
  Head head;
  {
    std::lock_guard lock(e->mutex);
    if (!e->head) {  // woken early: wait on
      e->suspended = true;
      MHD_suspend_connection(e->connection);
      return MHD_YES;
    }
    // Copied so that the response can be built without holding the mutex.
    head = *e->head;
  }
  if (head.status != 200) return respond_without_body(*e, head);
  // The length is not known while the answer is still being made, so the body is streamed. Its
  // bytes are counted in read_answer() as they go out, unlike in respond(), which sets them at
  // once.
  MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1 << 16, read_answer,
                                                             new std::shared_ptr<Exchange>(e), free_answer);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, head.content_type.c_str());
  if (!head.etag.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, head.etag.c_str());
  const MHD_Result queued = MHD_queue_response(e->connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  std::lock_guard lock(e->mutex);
  e->status = 200;
  return queued;
}

// Runs on the detached thread. answer() calls on_head for the head and sink for the chunks; both
// throw Abandoned to stop the work when its result is no longer wanted.
void Server::produce(std::shared_ptr<Exchange> e, Request request) {
  // At most four chunks wait unsent, so a slow client holds back the producer instead of letting a
  // large answer pile up in memory.
  constexpr std::size_t chunks_ahead = 4;
  const auto on_head = [&](const Head& head) {
    std::lock_guard lock(e->mutex);
    if (e->abandoned) throw Abandoned{};
    if (e->head) throw Abandoned{};  // the time limit answered already
    // The watcher looks at intervals, so a head can arrive late before it has noticed; the 503 is
    // then set here.
    if (Clock::now() > e->deadline) {
      e->head = Head{503, "", "the answer took longer than the service allows", ""};
      e->wake();
      throw Abandoned{};
    }
    e->head = head;
    e->wake();
  };
  const auto sink = [&](std::string_view chunk) {
    std::unique_lock lock(e->mutex);
    // Being abandoned also ends the wait; otherwise a producer with a full queue would sleep on
    // after its client left.
    e->room.wait(lock, [&] { return e->abandoned || e->chunks.size() < chunks_ahead; });
    // Past the deadline with the head already sent, the status cannot change any more, so the
    // answer is cut short.
    if (e->abandoned || Clock::now() > e->deadline) throw Abandoned{};
    e->chunks.emplace_back(chunk);
    e->wake();
  };
  bool ended_early = false;
  try {
    Caching caching{marker_, cache_, e->query, e->if_none_match};
    ended_early = answer(settings_, request, on_head, sink, &caching).has_value();
  } catch (const Abandoned&) {
    ended_early = true;
  } catch (const std::exception& failure) {
    // An exception leaving a detached thread would end the whole process, so it is reported here
    // and the exchange is closed below.
    std::fprintf(stderr, "respserve: internal error: %s\n", failure.what());
    ended_early = true;
  }
  {
    std::lock_guard lock(e->mutex);
    // If the work failed before any head, the client gets a 500; a head already set, such as the
    // watcher's 503, stays.
    if (!e->head) e->head = Head{500, "", "the answer could not be made", ""};
    e->done = true;
    e->ended_early = ended_early;
    // Needed even when no chunk was added: a reader suspended on an empty queue learns of the end
    // this way.
    e->wake();
  }
  // Taken after the Exchange's mutex is released, to keep the lock order. Once active_ is empty
  // run() may return and the Server go away, so nothing of it may be used after this block.
  std::lock_guard lock(active_mutex_);
  active_.erase(e);
  active_changed_.notify_all();
}

// Answers whose head is late get 503 at the time limit, even while the
// database still works on them.
void Server::watch() {
  while (!stopping_) {
    // Sets the precision of the limit: a late head is noticed about a tenth of a second after the
    // deadline, and shutdown waits as long for this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(active_mutex_);
    for (const auto& e : active_) {
      std::lock_guard exchange(e->mutex);
      // Answers whose head is out are left alone here; sink checks their deadline.
      if (!e->head && Clock::now() > e->deadline) {
        e->head = Head{503, "", "the answer took longer than the service allows", ""};
        e->wake();
      }
    }
  }
}

void Server::completed(std::shared_ptr<Exchange>* state) {
  // A copy of the share keeps the Exchange alive to the end of this function after the state is
  // deleted.
  const std::shared_ptr<Exchange> e = *state;
  delete state;
  {
    std::lock_guard lock(e->mutex);
    // Tells a producer still at work to stop, and wakes it if it waits for room.
    e->abandoned = true;
    e->room.notify_all();
  }
  // The line is empty if the request broke off before its upload was complete; such requests are
  // counted but not logged.
  if (!e->request_line.empty()) log(*e);
  std::lock_guard lock(active_mutex_);
  --in_flight_;
  active_changed_.notify_all();
}

void Server::log(const Exchange& e) {
  // Time from the first call to completion, sending included.
  const double seconds = std::chrono::duration<double>(Clock::now() - e.started).count();
  // Requests complete on several threads; the lock covers the write and the flush together.
  std::lock_guard lock(log_mutex_);
  std::fprintf(log_, "%s %s \"%s\" %d %llu %.6f\n", now_utc().c_str(), e.client.c_str(), e.request_line.c_str(),
               e.status, static_cast<unsigned long long>(e.bytes), seconds);
  std::fflush(log_);
}

bool Server::run() {
  if (!options_.access_log.empty()) {
    log_ = std::fopen(options_.access_log.c_str(), "a");
    if (!log_) {
      std::fprintf(stderr, "respserve: cannot open %s: %s\n", options_.access_log.c_str(), std::strerror(errno));
      return false;
    }
  }
  sockaddr_storage address{};
  socklen_t length = 0;
  // Text that is not an IPv4 address is taken as IPv6; the family chosen here also decides the
  // daemon's flag below.
  if (inet_pton(AF_INET, options_.address.c_str(), &reinterpret_cast<sockaddr_in*>(&address)->sin_addr) == 1) {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(options_.port);
    length = sizeof(sockaddr_in);
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    inet_pton(AF_INET6, options_.address.c_str(), &a->sin6_addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(options_.port);
    length = sizeof(sockaddr_in6);
  }
  (void)length;
  // Signals are taken by this thread alone, with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Done before the daemon starts, because new threads inherit the mask; a thread with these
  // signals unblocked could be ended by them before sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A client that closes early would otherwise end the process on the next write to its socket.
  signal(SIGPIPE, SIG_IGN);

  // Each polling thread serves many connections, so a handler that blocks holds up the others on
  // its thread. MHD_ALLOW_SUSPEND_RESUME is what permits the suspending used for long answers.
  const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                         (address.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0);
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, options_.port, nullptr, nullptr, on_request, this, MHD_OPTION_SOCK_ADDR, &address,
      MHD_OPTION_THREAD_POOL_SIZE, options_.threads, MHD_OPTION_CONNECTION_LIMIT, options_.connections,
      MHD_OPTION_CONNECTION_TIMEOUT, options_.client_timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<std::size_t>(64 * 1024), MHD_OPTION_NOTIFY_COMPLETED, on_completed, this, MHD_OPTION_END);
  if (!daemon) {
    std::fprintf(stderr, "respserve: cannot listen on %s:%u\n", options_.address.c_str(), options_.port);
    return false;
  }
  // Asks for the actual port, since with port 0 the system picks one.
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  std::fprintf(stderr, "respserve: listening on %s:%u\n", options_.address.c_str(),
               bound ? bound->port : options_.port);
  std::fflush(stderr);
  std::thread watcher(&Server::watch, this);

  int received = 0;
  sigwait(&signals, &received);
  std::fprintf(stderr, "respserve: %s: finishing the requests in flight\n", received == SIGTERM ? "SIGTERM" : "SIGINT");
  // No new connections; those open are served to their end.
  MHD_quiesce_daemon(daemon);
  {
    std::unique_lock lock(active_mutex_);
    // Both conditions are needed: a producer may outlast its request, and a request may still be
    // sending after its producer is done. Stopping the daemon also requires that no connection is
    // left suspended.
    active_changed_.wait(lock, [&] { return active_.empty() && in_flight_ == 0; });
  }
  MHD_stop_daemon(daemon);
  // The watcher runs until here, so the time limit still holds for answers finishing during
  // shutdown.
  stopping_ = true;
  watcher.join();
  std::fprintf(stderr, "respserve: stopped\n");
  if (log_ != stderr) std::fclose(log_);
  return true;
}

}  // namespace

// Reads host:port and changes options only on success. The host must be a numeric address; names
// are not looked up.
bool parse_listen_address(const std::string& text, ServerOptions& options) {
  // The last colon separates the port, as IPv6 addresses contain colons themselves: [::1]:8080
  // gives the host ::1 and the port 8080.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in6_addr any{};
  if (inet_pton(AF_INET, host.c_str(), &any) != 1 && inet_pton(AF_INET6, host.c_str(), &any) != 1) return false;
  const std::string port = text.substr(colon + 1);
  // Five digits at most keep stoul from overflowing; 70000 gets past this test and fails the range
  // check below.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long number = std::stoul(port);
  if (number > 65535) return false;
  options.address = host;
  options.port = static_cast<std::uint16_t>(number);
  return true;
}

// Blocks until a signal has stopped the server; false means the log could not be opened or the
// address not listened on.
bool serve(const respdb::Settings& settings, const ServerOptions& options) {
  Server server(settings, options);
  return server.run();
}

}  // namespace respserve
