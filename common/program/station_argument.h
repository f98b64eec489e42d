#pragma once
// The station argument of the programs that name a station on the command
// line (epochrun, respbuild): sta.net[:chan]. The codes are counted as typed,
// against the fields of the station table, and kept in upper case, as the
// loaders store them.

#include <optional>
#include <string>
#include <string_view>

namespace respdb {

struct StationArgument {
  enum class Fault { none, station_missing, network_missing, too_long };
  Fault fault = Fault::none;
  // Why the argument names no station, as a phrase: "station code missing",
  // "network code ABCDEFGHI is longer than 8 characters" (the code as typed).
  std::string problem;
  std::string sta, net;             // upper case
  std::optional<std::string> chan;  // what follows the colon, upper case; none without a colon
};

StationArgument read_station_argument(std::string_view argument);

}  // namespace respdb
