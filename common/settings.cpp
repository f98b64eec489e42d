#include "settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "db/postgres_login.h"

namespace respdb {
namespace {

// Ties one setting's environment variable and file key to the Settings member they fill; the
// member pointer lets one loop assign every setting.
struct Source {
  const char* variable;
  const char* key;
  std::string Settings::*field;
};

// A new setting needs a row here, and also its name in read_config's message and in settings_help,
// which are written out by hand.
const Source sources[] = {
    {"RESPDB_USER", "user", &Settings::user},
    {"RESPDB_PASSWORD", "password", &Settings::password},
    {"RESPDB_CONNECT", "connect", &Settings::connect},
    {"RESPDB_COEFF_DIR", "coeff_dir", &Settings::coeff_dir},
    {"RESPDB_GENERATOR_TIMEOUT", "generator_timeout", &Settings::generator_timeout},
};

// Strips carriage returns too, so a file with CRLF line ends reads the same. A string of blanks
// alone gives an empty one.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The one configuration file in force, or empty when there is none.
std::string config_path() {
  // A named file is returned without testing that it exists: if it cannot be opened, read_config
  // reports it instead of another file being used silently. An empty variable counts as unset.
  if (const char* named = std::getenv("RESPDB_CONFIG"); named && *named) return named;
  if (exists("respdb.conf")) return "respdb.conf";
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string path = std::string(home) + "/.config/respdb/respdb.conf";
    if (exists(path)) return path;
  }
  return "";
}

std::optional<std::string> read_config(const std::string& path, std::map<std::string, std::string>& values) {
  std::ifstream in(path);
  if (!in) return "cannot read the configuration file " + path;
  std::string line;
  // The number advances on blank and comment lines as well, so the message gives the line an
  // editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits the line: "connect = host=a port=b" gives the key "connect" and
    // the value "host=a port=b". Without any '=', substr takes the whole line as key and the test
    // below refuses it.
    const auto equals = line.find('=');
    std::string key = trim(line.substr(0, equals));
    bool known = false;
    for (const Source& s : sources) known = known || key == s.key;
    if (equals == std::string::npos || !known)
      return path + " line " + std::to_string(number) + ": expected one of user, password, connect, coeff_dir, generator_timeout as 'key = value'";
    // A key given twice keeps its last value. A '#' after the value is part of the value, since
    // comments are recognised only at the start of a line.
    values[key] = trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

// A password in the file: its own setting, or one written into the connect
// alias.
bool holds_password(const std::map<std::string, std::string>& values) {
  const auto connect = values.find("connect");
  return values.count("password") || (connect != values.end() && db::alias_holds_password(connect->second));
}

std::optional<std::string> load_settings(Settings& settings) {
  std::map<std::string, std::string> file_values;
  const std::string path = config_path();
  if (!path.empty()) {
    if (auto error = read_config(path, file_values)) return error;
    struct stat info;
    // The mask keeps the group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0
    // and passes. This comes before the environment is consulted, so setting RESPDB_PASSWORD does
    // not lift the refusal.
    if (holds_password(file_values) && ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
      return "the configuration file " + path +
             " holds a password and can be read by other users; make it private (chmod 600)";
  }
  for (const Source& s : sources) {
    // A variable that is set but empty still wins over the file, unlike RESPDB_CONFIG and HOME
    // above.
    if (const char* value = std::getenv(s.variable)) {
      settings.*s.field = value;
    } else if (auto found = file_values.find(s.key); found != file_values.end()) {
      settings.*s.field = found->second;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> load_connect_settings(Settings& settings) {
  if (auto problem = load_settings(settings)) return problem;
  if (settings.connect.empty()) return "no database is configured: set RESPDB_CONNECT, or connect in respdb.conf";
  return std::nullopt;
}

// The options are a copy, and any alias, user or password the caller put in them is overwritten
// from the settings.
std::unique_ptr<db::Session> connect_with(const Settings& settings, db::ConnectOptions options, db::Outcome& failure) {
  options.alias = settings.connect;
  options.user = settings.user;
  options.password = settings.password;
  return db::connect(options, failure);
}

}  // namespace respdb
