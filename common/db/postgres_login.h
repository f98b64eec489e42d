#pragma once
// What the PostgreSQL backend hands to libpq to log in, and how it keeps the
// password out of every message it passes on.

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "session.h"

namespace respdb::db {

// libpq's keyword/value pairs for PQconnectdbParams, kept alive together.
class LoginParameters {
 public:
  explicit LoginParameters(const ConnectOptions& options);

  const char* const* keywords() const { return keyword_pointers_.data(); }
  const char* const* values() const { return value_pointers_.data(); }
  // Whether the first value is a URI or connection string that libpq must
  // expand (else it names a service).
  bool expands_uri() const { return expands_uri_; }

 private:
  void add(const char* keyword, const std::string& value);

  std::vector<std::string> keywords_, values_;
  std::vector<const char*> keyword_pointers_, value_pointers_;
  bool expands_uri_ = false;
};

bool is_postgres_uri(const std::string& alias);
// key=value words that libpq reads as a connection string.
bool is_connection_string(const std::string& alias);

// Whether the connect alias itself carries a password: a URI's user
// information or password parameter, a connection string's password word.
bool alias_holds_password(const std::string& alias);

// The secrets of a login: the password setting, a password written into the
// connect alias itself (URI, as it stands and percent-decoded, or key=value
// word, quoted or not), and the password libpq took for the connection (from a
// service entry, for example) when there is one.
std::vector<std::string> secrets_of(const ConnectOptions& options, const PGconn* connection = nullptr);

// The message with every secret blanked out, wherever libpq may have echoed it.
std::string redact(std::string message, const std::vector<std::string>& secrets);
std::string redact(std::string message, const ConnectOptions& options);

}  // namespace respdb::db
