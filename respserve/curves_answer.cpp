/*
 * Turns URL parameters into a request for one channel at one instant, and answers it with a JSON
 * document or with a status and a reason. Parsing comes first and leaves codes that are plain and
 * upper case, because the database step compares them for equality. That step narrows down from
 * the station epoch holding the instant, to its channel, to the channel's response.
 */
#include "curves_answer.h"

#include <cctype>
#include <set>

#include "assemble.h"
#include "curves.h"
#include "snapshot.h"
#include "epoch.h"
#include "stationxml.h"
#include "text.h"

namespace respserve {
namespace {

using respdb::text_of;

// A code that names one network, station, location or channel: letters,
// digits and _, no wildcard, no list.
bool plain_code(std::string_view code) {
  // The empty code passes here; the caller decides where it is allowed.
  if (code.size() > 16) return false;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

struct Field {
  std::string_view name, long_name;
  std::string CurvesRequest::*member;
};

// Either spelling fills the same member: net=CI and network=CI both set CurvesRequest::net.
const Field fields[] = {{"net", "network", &CurvesRequest::net},
                        {"sta", "station", &CurvesRequest::sta},
                        {"loc", "location", &CurvesRequest::location},
                        {"cha", "channel", &CurvesRequest::seedchan},
                        {"time", "time", &CurvesRequest::instant}};

}  // namespace

std::optional<std::string> read_curves_parameters(const Parameters& parameters, CurvesRequest& request) {
  std::set<std::string_view> given;
  for (const auto& [name, value] : parameters) {
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (name == f.name || name == f.long_name) field = &f;
    if (!field) return "Unknown parameter: " + name;
    // The set holds short names, so net and network in one URL count as one parameter given twice.
    if (!given.insert(field->name).second) return "Parameter given twice: " + std::string(field->long_name);
    if (field->name == "time") {
      const std::optional<std::string> instant = database_time(value);
      if (!instant) return bad_value(name, value, "a time YYYY-MM-DDThh:mm:ss in UTC");
      request.instant = *instant;
      continue;
    }
    // Both loc=-- and loc= mean the empty location. For the other codes, -- fails plain_code and
    // an empty value is refused.
    const std::string_view code = field->name == "loc" && value == "--" ? std::string_view() : value;
    if (!plain_code(code) || (code.empty() && field->name != "loc"))
      return bad_value(name, value, "one code: letters and digits, no wildcard or list");
    request.*field->member = respdb::upper_case(code);
  }
  // A location left out keeps the request's own value, empty by default, so loc is the one
  // parameter that may be missing.
  for (const Field& f : fields)
    if (f.name != "loc" && !given.count(f.name))
      return text_of("%.*s is needed: the curves are of one channel (net, sta, loc, cha) at one time",
                     static_cast<int>(f.name.size()), f.name.data());
  return std::nullopt;
}

CurvesAnswer curves_answer(respbuild::Database& db, const CurvesRequest& request) {
  const std::vector<respbuild::EpochRow> epochs = respbuild::read_epochs(db, request.sta, request.net);
  const respbuild::EpochRow* epoch = respbuild::find_epoch(epochs, request.instant);
  if (!epoch) return {404, "no epoch of " + request.net + "." + request.sta + " holds " + request.instant};
  for (const respbuild::ChannelRow& row : respbuild::read_channels(db, *epoch, request.seedchan)) {
    // Both codes must match exactly. Links and chain are read after this test, so rows passed over
    // cost no further reading.
    if (row.seedchan != request.seedchan || respbuild::location_code(row) != request.location) continue;
    const respbuild::StationLinks links = respbuild::read_station_links(db, *epoch);
    const respbuild::ChannelDescription description{row, respbuild::read_chain(db, links, row)};
    const respbuild::ChannelResponse response = respbuild::assemble_response(description, epoch->period);
    return {200, respbuild::curves_json(*epoch, row, response) + "\n"};
  }
  return {404, text_of("no channel %s.%s.%s.%s in the epoch that starts %s", request.net.c_str(), request.sta.c_str(),
                       request.location.c_str(), request.seedchan.c_str(), epoch->period.ondate.c_str())};
}

CurvesAnswer curves_answer(const respdb::Settings& settings, const CurvesRequest& request) {
  CurvesAnswer answer;
  // A failure of the snapshot replaces whatever the inner call left in answer.
  if (const auto failed = on_snapshot(settings, [&](respbuild::Database& db) { answer = curves_answer(db, request); }))
    return {failed->status, failed->detail};
  return answer;
}

}  // namespace respserve
