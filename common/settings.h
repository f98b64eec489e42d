#pragma once
// The settings every program shares: environment first, then one
// configuration file (RESPDB_CONFIG, else ./respdb.conf, else
// $HOME/.config/respdb/respdb.conf), then the defaults.

#include <optional>
#include <string>

namespace respdb {

struct Settings {
  std::string user = "vadrodba";
  std::string password;  // never printed
  std::string connect;   // the connect alias; empty when not configured
  std::string coeff_dir;
};

// Fills `settings`, or returns the message that says why it cannot.
std::optional<std::string> load_settings(Settings& settings);
// The same for a program about to connect: the connect alias must be set.
std::optional<std::string> load_connect_settings(Settings& settings);

}  // namespace respdb
