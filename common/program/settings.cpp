/*
 * Gathers the settings from the environment and at most one configuration file, then opens the
 * database session with them. load_connect_settings has to run before connect_with, which copies
 * the filled fields into the connect options. Problems with the settings come back as message
 * texts, while a failed connect is described by the db::Outcome; hint_at_failed_connect can then
 * add advice for an SQLite path.
 */
#include "settings.h"

#include "program.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "postgres_login.h"

namespace respdb {
namespace {

// Ties an environment variable and a file key to the Settings member they fill. The pointer to
// member lets one loop assign them all. A new key must also be added by hand to the message in
// read_config and to settings_help.
struct Source {
  const char* variable;
  const char* key;
  std::string Settings::*field;
};

const Source sources[] = {
    {"RESPDB_USER", "user", &Settings::user},
    {"RESPDB_PASSWORD", "password", &Settings::password},
    {"RESPDB_CONNECT", "connect", &Settings::connect},
    {"RESPDB_COEFF_DIR", "coeff_dir", &Settings::coeff_dir},
    {"RESPDB_GENERATOR_TIMEOUT", "generator_timeout", &Settings::generator_timeout},
};

// Stripping the carriage return as well lets a file with CR LF line ends read the same as one with
// LF. A text of blanks only gives an empty string.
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
  // A file named here is returned without a look at whether it exists, so a wrong name is reported
  // by read_config instead of falling back to another file. An empty RESPDB_CONFIG counts as
  // unset.
  if (const char* named = std::getenv("RESPDB_CONFIG"); named && *named) return named;
  if (exists("respdb.conf")) return "respdb.conf";
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string path = std::string(home) + "/.config/respdb/respdb.conf";
    if (exists(path)) return path;
  }
  return "";
}

// Returns the message for the first line it cannot accept, or nullopt when the whole file was
// read. Only a line that starts with # is a comment; a # further on belongs to the value.
std::optional<std::string> read_config(const std::string& path, std::map<std::string, std::string>& values) {
  std::ifstream in(path);
  if (!in) return "cannot read the configuration file " + path;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // The first equals sign splits the line, so "connect = host=db user=x" gives the key connect
    // and the value "host=db user=x".
    const auto equals = line.find('=');
    std::string key = trim(line.substr(0, equals));
    bool known = false;
    for (const Source& s : sources) known = known || key == s.key;
    // Without an equals sign the key is the whole line, which may well be a known word such as
    // "user"; that is why npos is tested too.
    if (equals == std::string::npos || !known)
      return path + " line " + std::to_string(number) + ": expected one of user, password, connect, coeff_dir, generator_timeout as 'key = value'";
    // A key given twice keeps its last value.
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

// Fills the fields from both sources. An unreadable or refused file returns before the first
// assignment, so settings is then left as it was.
std::optional<std::string> load_settings(Settings& settings) {
  std::map<std::string, std::string> file_values;
  const std::string path = config_path();
  if (!path.empty()) {
    if (auto error = read_config(path, file_values)) return error;
    struct stat info;
    // The mask keeps the permission bits of group and others: mode 0640 leaves 040 and is refused,
    // 0600 leaves 0 and passes. Only the file's own values count here, so a password there is
    // refused even when the environment overrides it.
    if (holds_password(file_values) && ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
      return "the configuration file " + path +
             " holds a password and can be read by other users; make it private (chmod 600)";
  }
  for (const Source& s : sources) {
    // A variable that is set but empty still wins over the file and replaces the default; a field
    // named by neither source keeps its default.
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

const char* const settings_help =
    "Settings (environment, else the file named by RESPDB_CONFIG, ./respdb.conf or\n"
    "~/.config/respdb/respdb.conf with lines 'key = value'; see respdb.conf(5)):\n"
    "  RESPDB_CONNECT   connect        sqlite:PATH, postgresql://…, key=value words,\n"
    "                                  or a service name\n"
    "  RESPDB_USER      user           database user (default vadrodba)\n"
    "  RESPDB_PASSWORD  password       database password\n"
    "  RESPDB_COEFF_DIR coeff_dir      directory of the FIR coefficient files\n"
    "  RESPDB_GENERATOR_TIMEOUT generator_timeout\n"
    "                                  the longest a respbuild run of epochrun may\n"
    "                                  take, in seconds (default: no limit)\n";

void hint_at_failed_connect(std::string_view program, const Settings& settings, bool creates_file) {
  constexpr std::string_view prefix = "sqlite:";
  // Other kinds of alias name no file to look for, so they get no hint.
  if (settings.connect.rfind(prefix, 0) != 0) return;
  namespace fs = std::filesystem;
  const fs::path file = settings.connect.substr(prefix.size());
  // A bare name such as sqlite:resp.db has no parent path and lies in the current directory.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The overloads taking an error code do not throw, so a failed look at the disk cannot replace
  // the connect error already reported.
  std::error_code ignored;
  std::string hint;
  if (!fs::is_directory(folder, ignored))
    hint = "the folder " + folder.string() + " of the database file does not exist: create it (mkdir -p " +
           folder.string() + ")" + (creates_file ? "" : ", then the database with respdb-init");
  else if (!creates_file && !fs::exists(file, ignored))
    hint = "the database file " + file.string() + " does not exist: create it with respdb-init";
  if (!hint.empty()) note(std::string(program) + ": " + hint);
}

// options is taken by value: the caller's copy keeps its own alias, user and password, whatever is
// overwritten here.
std::unique_ptr<db::Session> connect_with(const Settings& settings, db::ConnectOptions options, db::Outcome& failure) {
  options.alias = settings.connect;
  options.user = settings.user;
  options.password = settings.password;
  return db::connect(options, failure);
}

}  // namespace respdb
