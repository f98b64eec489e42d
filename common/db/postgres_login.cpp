#include "postgres_login.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace respdb::db {
namespace {

constexpr std::string_view blank = "********";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int high = hex_value(s[i + 1]), low = hex_value(s[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Passwords a URI carries: postgresql://user:PASSWORD@host… and
// …?password=PASSWORD&….
std::vector<std::string> uri_passwords(const std::string& uri) {
  std::vector<std::string> found;
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return found;
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = uri.find_first_of("/?", authority);
  const std::size_t at = uri.rfind('@', authority_end == std::string::npos ? uri.size() : authority_end);
  if (at != std::string::npos && at >= authority) {
    const std::size_t colon = uri.find(':', authority);
    if (colon != std::string::npos && colon < at) found.push_back(uri.substr(colon + 1, at - colon - 1));
  }
  for (std::size_t p = uri.find("password="); p != std::string::npos; p = uri.find("password=", p + 1)) {
    const std::size_t start = p + 9;
    found.push_back(uri.substr(start, uri.find('&', start) - start));
  }
  return found;
}

// The password word of a connection string that libpq could not read: after
// "password =", up to a blank, or between single quotes (backslash escapes
// the next character).
std::vector<std::string> written_passwords(const std::string& words) {
  std::vector<std::string> found;
  for (std::size_t p = words.find("password"); p != std::string::npos; p = words.find("password", p + 1)) {
    std::size_t i = words.find_first_not_of(" \t", p + 8);
    if (i == std::string::npos || words[i] != '=') continue;
    i = words.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos) continue;
    std::string raw, value;
    if (words[i] == '\'') {
      std::size_t j = i + 1;
      for (; j < words.size() && words[j] != '\''; ++j) {
        if (words[j] == '\\' && j + 1 < words.size()) raw += words[j++];
        raw += words[j];
        value += words[j];
      }
    } else {
      const std::size_t end = words.find_first_of(" \t", i);
      raw = value = words.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    found.push_back(raw);
    found.push_back(value);
  }
  return found;
}

// The password as libpq reads it from the alias, or from the connection.
void add_password(std::vector<std::string>& secrets, PQconninfoOption* options) {
  for (PQconninfoOption* o = options; o && o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) secrets.emplace_back(o->val);
  PQconninfoFree(options);
}

void blank_out(std::string& message, std::string_view secret) {
  if (secret.empty()) return;
  for (std::size_t p = message.find(secret); p != std::string::npos; p = message.find(secret, p + blank.size()))
    message.replace(p, secret.size(), blank);
}

}  // namespace

bool is_postgres_uri(const std::string& alias) {
  return alias.rfind("postgresql://", 0) == 0 || alias.rfind("postgres://", 0) == 0;
}

bool is_connection_string(const std::string& alias) {
  return !is_postgres_uri(alias) && alias.find('=') != std::string::npos;
}

bool alias_holds_password(const std::string& alias) {
  std::vector<std::string> written;
  if (is_postgres_uri(alias))
    written = uri_passwords(alias);
  else if (alias.rfind("sqlite:", 0) != 0 && is_connection_string(alias))
    written = written_passwords(alias);
  return std::any_of(written.begin(), written.end(), [](const std::string& secret) { return !secret.empty(); });
}

LoginParameters::LoginParameters(const ConnectOptions& options) {
  // The alias comes first, so that the user and password settings that follow
  // take precedence over what a URI or a service entry says.
  expands_uri_ = is_postgres_uri(options.alias) || is_connection_string(options.alias);
  // A server that takes the connection and never answers (stopped, swamped)
  // would hold the run for good. libpq reads this default after a
  // connect_timeout of the alias or the service entry and the operator's own
  // PGCONNECT_TIMEOUT.
  setenv("PGCONNECT_TIMEOUT", "30", 0);
  add(expands_uri_ ? "dbname" : "service", options.alias);
  if (!options.user.empty()) add("user", options.user);
  // Without a password libpq looks in its password file.
  if (!options.password.empty()) add("password", options.password);
  add("fallback_application_name", "respdb");
  for (std::size_t i = 0; i < keywords_.size(); ++i) {
    keyword_pointers_.push_back(keywords_[i].c_str());
    value_pointers_.push_back(values_[i].c_str());
  }
  keyword_pointers_.push_back(nullptr);
  value_pointers_.push_back(nullptr);
}

void LoginParameters::add(const char* keyword, const std::string& value) {
  keywords_.emplace_back(keyword);
  values_.push_back(value);
}

std::vector<std::string> secrets_of(const ConnectOptions& options, const PGconn* connection) {
  std::vector<std::string> secrets{options.password};
  if (is_postgres_uri(options.alias)) {
    for (const std::string& secret : uri_passwords(options.alias)) {
      secrets.push_back(secret);
      secrets.push_back(percent_decoded(secret));
    }
  } else if (is_connection_string(options.alias)) {
    for (const std::string& secret : written_passwords(options.alias)) secrets.push_back(secret);
  }
  char* error = nullptr;
  add_password(secrets, PQconninfoParse(options.alias.c_str(), &error));
  PQfreemem(error);
  if (connection) add_password(secrets, PQconninfo(const_cast<PGconn*>(connection)));
  // The longest first, so that no part of a longer secret stays readable.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

std::string redact(std::string message, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) blank_out(message, secret);
  return message;
}

std::string redact(std::string message, const ConnectOptions& options) {
  return redact(std::move(message), secrets_of(options));
}

}  // namespace respdb::db
