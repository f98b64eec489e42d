#pragma once
// What the PostgreSQL backend hands to libpq to log in, and how it keeps the
// password out of every message it passes on.

#include <string>
#include <vector>

#include "db/session.h"

namespace db {

// libpq's keyword/value pairs for PQconnectdbParams, kept alive together.
class LoginParameters {
 public:
  explicit LoginParameters(const ConnectOptions& options);

  const char* const* keywords() const { return keyword_pointers_.data(); }
  const char* const* values() const { return value_pointers_.data(); }
  // Whether the first value is a URI that libpq must expand.
  bool expands_uri() const { return expands_uri_; }

 private:
  void add(const char* keyword, const std::string& value);

  std::vector<std::string> keywords_, values_;
  std::vector<const char*> keyword_pointers_, value_pointers_;
  bool expands_uri_ = false;
};

bool is_postgres_uri(const std::string& alias);

// The message with every secret of the login blanked out: the password
// setting and a password written into the connect alias itself (as it stands
// and percent-decoded), wherever libpq may have echoed them.
std::string redact(std::string message, const ConnectOptions& options);

}  // namespace db
