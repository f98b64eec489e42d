#pragma once
// The web view of the network at /respdb/: its networks, a network's
// stations with their epochs on a time line, a station epoch's channels with
// their chain, sensitivity and findings, and a channel's amplitude and phase
// plots. The pages are made here from the database; the plots are drawn in
// the browser from the channel's curves, by the charting library respserve
// carries with its own scripts and styles. The same pages are written as
// files by `respserve --export DIR`.

#include <optional>
#include <string>
#include <string_view>

#include "database.h"
#include "request.h"
#include "settings.h"

namespace respserve {

constexpr std::string_view view_path = "/respdb/";

struct ViewAnswer {
  int status = 200;
  std::string content_type;
  std::string body;  // for an error: what went wrong
};

// The answer to GET /respdb/<page>?<parameters>: a page, a script or a style.
// `page` is the path after /respdb/ ("" for the networks).
ViewAnswer view_answer(const respdb::Settings& settings, std::string_view page, const Parameters& parameters);

// Writes the whole view into `dir` as files that open from the file system:
// the pages, each channel's curves, each station epoch's StationXML and the
// scripts and styles. Returns what went wrong, if anything.
std::optional<std::string> export_view(const respdb::Settings& settings, const std::string& dir);

}  // namespace respserve
