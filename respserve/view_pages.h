#pragma once
// The pages of the web view, made from respbuild's own reading of the
// database, and how they name each other: as the service's URLs under
// /respdb/ or as the files of an export.

#include <string>
#include <string_view>
#include <vector>

#include "assemble.h"
#include "database.h"
#include "epoch.h"
#include "output.h"
#include "stationxml.h"

namespace respserve {

using respbuild::ChannelDescription;
using respbuild::ChannelResponse;
using respbuild::ChannelRow;
using respbuild::Database;
using respbuild::EpochRow;
using respbuild::iso_date;

// An instant in the epoch, after its start: selects it alone where the
// epoch before it ends as it starts.
std::string inside_epoch(const std::string& ondate);

// A value in a URL's query: what is not a letter, a digit or -._~: as %XX.
std::string in_query(std::string_view value);

// The location code, "--" for the empty one, as the service's parameters take it.
std::string location_or_dashes(const ChannelRow& row);

// How the pages name each other and what they show: the service's URLs under
// /respdb/, or the file names of an export, all relative.
class Links {
 public:
  explicit Links(bool files) : files_(files) {}
  bool files() const { return files_; }

  std::string home() const { return files_ ? "index.html" : "./"; }
  std::string network(const std::string& net) const { return files_ ? net + ".html" : "network?net=" + in_query(net); }
  std::string station(const EpochRow& e) const {
    return files_ ? base(e, nullptr) + ".html"
                  : "station?net=" + in_query(e.net) + "&sta=" + in_query(e.sta) + "&time=" + iso_date(e.period.ondate);
  }
  std::string channel(const EpochRow& e, const ChannelRow& c) const {
    return files_ ? base(e, &c) + ".html" : "channel?" + channel_query(e, c);
  }
  // A script that sets the curves, for a page opened from a file (which may
  // not fetch another), or the service's JSON.
  std::string curves(const EpochRow& e, const ChannelRow& c) const {
    return files_ ? base(e, &c) + ".curves.js" : "1/curves?" + channel_query(e, c);
  }
  std::string asset(std::string_view name) const { return "static/" + std::string(name); }

  // The StationXML of the networks, of a network, of an epoch, of a channel.
  std::string networks_document() const { return files_ ? "networks.xml" : query("level=network"); }
  std::string network_document(const std::string& net) const {
    return files_ ? net + ".xml" : query(network_query(net));
  }
  std::string epoch_document(const EpochRow& e) const {
    return files_ ? base(e, nullptr) + ".xml" : query(epoch_query(e));
  }
  std::string channel_document(const EpochRow& e, const ChannelRow& c) const {
    if (files_) return epoch_document(e);
    return query("net=" + in_query(e.net) + "&sta=" + in_query(e.sta) + "&loc=" + in_query(location_or_dashes(c)) +
                 "&cha=" + in_query(c.seedchan) +
                 "&starttime=" + inside_epoch(e.period.ondate) + "&endtime=" + inside_epoch(e.period.ondate) +
                 "&level=response");
  }

  static std::string network_query(const std::string& net) { return "net=" + in_query(net) + "&level=station"; }
  static std::string epoch_query(const EpochRow& e) {
    const std::string t = inside_epoch(e.period.ondate);
    return "net=" + in_query(e.net) + "&sta=" + in_query(e.sta) + "&starttime=" + t + "&endtime=" + t + "&level=response";
  }
  // NET.STA.YYYYMMDDTHHMMSS or NET.STA.LOC.CHA.YYYYMMDDTHHMMSS, as respbuild names its documents.
  static std::string base(const EpochRow& e, const ChannelRow* c) {
    const std::string location = c ? respbuild::location_code(*c) : "";
    std::string name = respbuild::default_file_name(e.net, e.sta, c ? &location : nullptr, c ? &c->seedchan : nullptr,
                                                    e.period.ondate);
    return name.substr(0, name.size() - 4);
  }

 private:
  static std::string query(const std::string& parameters) { return "../fdsnws/station/1/query?" + parameters; }
  static std::string channel_query(const EpochRow& e, const ChannelRow& c) {
    return "net=" + in_query(e.net) + "&sta=" + in_query(e.sta) + "&loc=" + in_query(location_or_dashes(c)) +
           "&cha=" + in_query(c.seedchan) + "&time=" + iso_date(e.period.ondate);
  }

  bool files_;
};

struct ChannelView {
  ChannelDescription description;
  ChannelResponse response;
};

struct EpochView {
  EpochRow epoch;
  std::vector<std::string> findings;
  std::vector<ChannelView> channels;
};

// Every station epoch, by network, station and start.
std::vector<EpochRow> read_all_epochs(Database& db);

// The epoch with its findings and its channels, each with its chain and response.
EpochView read_epoch_view(Database& db, const EpochRow& epoch);

std::string networks_page(const std::vector<EpochRow>& epochs, const Links& links);
// `epochs`: those of the network.
std::string network_page(const std::string& net, const std::vector<EpochRow>& epochs, const Links& links);
std::string station_page(const EpochView& view, const Links& links);
std::string channel_page(const EpochView& view, const ChannelView& channel, const Links& links);

}  // namespace respserve
