/*
 * Splits sta.net[:chan] into its codes, or returns a refusal holding the fault and its phrase. For
 * example, bud.hu:bhz gives BUD, HU and BHZ.
 */
#include "station_argument.h"

#include "text.h"

namespace respdb {
namespace {

constexpr std::size_t sta_width = 6, net_width = 8;

StationArgument refused(StationArgument::Fault fault, std::string problem) {
  StationArgument refusal;
  refusal.fault = fault;
  refusal.problem = std::move(problem);
  return refusal;
}

}  // namespace

StationArgument read_station_argument(std::string_view argument) {
  using Fault = StationArgument::Fault;
  const std::size_t colon = argument.find(':');
  const std::string_view codes = argument.substr(0, colon);
  // The point is looked for only ahead of the colon, so bud:b.z is refused for its missing
  // network. The first point splits: a.b.c gives station A and network B.C.
  const std::size_t point = codes.find('.');
  if (point == std::string_view::npos) return refused(Fault::network_missing, "network code missing");
  const std::string sta(codes.substr(0, point)), net(codes.substr(point + 1));
  if (sta.empty()) return refused(Fault::station_missing, "station code missing");
  if (net.empty()) return refused(Fault::network_missing, "network code missing");
  if (sta.size() > sta_width)
    return refused(Fault::too_long, text_of("station code %s is longer than %zu characters", sta.c_str(), sta_width));
  if (net.size() > net_width)
    return refused(Fault::too_long, text_of("network code %s is longer than %zu characters", net.c_str(), net_width));
  StationArgument read;
  read.sta = upper_case(sta);
  read.net = upper_case(net);
  // A colon with nothing after it gives an empty chan, which differs from no chan at all.
  if (colon != std::string_view::npos) read.chan = upper_case(argument.substr(colon + 1));
  return read;
}

}  // namespace respdb
