#pragma once
// The FDSN station web service over HTTP (libmicrohttpd): /fdsnws/station/1/
// with its query, version and application.wadl endpoints.

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings.h"

namespace respserve {

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8080;
  std::string access_log;  // empty: standard error
  unsigned threads = 4;
  unsigned connections = 64;
  unsigned client_timeout = 30;       // seconds a connection may stay idle
  double time_limit_seconds = 300;    // for one answer
  std::size_t max_query_bytes = 8192;
  std::size_t max_body_bytes = 1 << 20;
  std::size_t cache_bytes = 128 << 20;  // recent whole answers kept, in bytes
};

// ADDR:PORT, an IPv6 address in brackets.
bool parse_listen_address(const std::string& text, ServerOptions& options);

// Serves until SIGTERM or SIGINT, then finishes the requests in flight.
// False when the service could not start.
bool serve(const respdb::Settings& settings, const ServerOptions& options);

}  // namespace respserve
