#pragma once
// The settings every program shares: environment first, then one
// configuration file (RESPDB_CONFIG, else ./respdb.conf, else
// $HOME/.config/respdb/respdb.conf), then the defaults.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session.h"

namespace respdb {

struct Settings {
  std::string user = "vadrodba";
  std::string password;  // never printed
  std::string connect;   // the connect alias; empty when not configured
  std::string coeff_dir;
  std::string generator_timeout;  // epochrun: the longest a respbuild run may take, in seconds; empty: no limit
};

// Fills `settings` for a program about to connect, or returns the message
// that says why it cannot (the connect alias must be set).
std::optional<std::string> load_connect_settings(Settings& settings);

// After a failed connect's report: when the database is an SQLite file that
// is not there, or whose folder is not, what to do about it, as a line on
// standard error after what the program printed so far. A program that
// creates the file (respdb-init) names its folder only.
void hint_at_failed_connect(std::string_view program, const Settings& settings, bool creates_file = false);

// The settings as every program's --help names them.
extern const char* const settings_help;

// The session every program opens: `options` holds the program's own choices
// (read-only, create, write lock, the waiting notice), the settings say where
// and as whom. On failure returns null and fills `failure`.
std::unique_ptr<db::Session> connect_with(const Settings& settings, db::ConnectOptions options, db::Outcome& failure);

}  // namespace respdb
