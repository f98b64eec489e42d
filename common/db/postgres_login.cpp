#include "db/postgres_login.h"

#include <cctype>
#include <string_view>

namespace db {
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

void blank_out(std::string& message, std::string_view secret) {
  if (secret.empty()) return;
  for (std::size_t p = message.find(secret); p != std::string::npos; p = message.find(secret, p + blank.size()))
    message.replace(p, secret.size(), blank);
}

}  // namespace

bool is_postgres_uri(const std::string& alias) {
  return alias.rfind("postgresql://", 0) == 0 || alias.rfind("postgres://", 0) == 0;
}

LoginParameters::LoginParameters(const ConnectOptions& options) {
  // The alias comes first, so that the user and password settings that follow
  // take precedence over what a URI or a service entry says.
  expands_uri_ = is_postgres_uri(options.alias);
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

std::string redact(std::string message, const ConnectOptions& options) {
  blank_out(message, options.password);
  if (is_postgres_uri(options.alias)) {
    for (const std::string& secret : uri_passwords(options.alias)) {
      blank_out(message, secret);
      blank_out(message, percent_decoded(secret));
    }
  }
  return message;
}

}  // namespace db
