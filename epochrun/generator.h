#pragma once
// Starting the response generator respbuild for one station epoch.

#include <optional>
#include <string>

namespace epochrun {

// Starts respbuild from the executable search path with "--" (the end of its
// options), the station argument as the operator typed it and the date and
// the time of the epoch's start ("YYYY/MM/DD HH:MM:SS"), and waits for it to end. Returns the message that
// reports a run that could not be started or did not end well, or nothing.
std::optional<std::string> run_generator(const std::string& station_argument, const std::string& ondate);

}  // namespace epochrun
