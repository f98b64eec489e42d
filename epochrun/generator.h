#pragma once
// Starting the response generator respbuild for one station epoch.

#include <optional>
#include <string>

namespace epochrun {

// Starts respbuild from the executable search path with "--" (the end of its
// options), the station argument as the operator typed it and the date and
// the time of the epoch's start ("YYYY/MM/DD HH:MM:SS"), and waits for it to
// end, for at most `longest_seconds` when that is set: a run that takes
// longer is ended with SIGTERM. Returns the message that reports a run that
// could not be started, did not end well or was ended, or nothing.
//
// SIGTERM, SIGINT or SIGHUP (those not ignored) received while respbuild runs
// is passed on to it; once it has ended, this process ends by the same signal.
std::optional<std::string> run_generator(const std::string& station_argument, const std::string& ondate,
                                         std::optional<long> longest_seconds);

}  // namespace epochrun
