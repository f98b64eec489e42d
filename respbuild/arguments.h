#pragma once
// The command line: respbuild [--check] [--curves] [--output FILE | -o FILE]
// sta.net[:chan] YYYY/MM/DD HH:MM:SS, the first argument read as epochrun
// reads it (station_argument.h).

#include <optional>
#include <string>
#include <vector>

namespace respbuild {

struct Arguments {
  bool help = false, version = false, check = false;
  bool curves = false;                // the response curves beside the document
  std::optional<std::string> output;  // "-" is standard output
  std::string sta, net, seedchan;     // upper case; seedchan: a list of codes (channel_codes.h), empty: every channel
  std::string instant;                // YYYY/MM/DD HH:MM:SS
};

// Fills `arguments`, or returns why the command line is wrong.
std::optional<std::string> parse_arguments(const std::vector<std::string>& words, Arguments& arguments);

extern const char* const usage_text;

}  // namespace respbuild
