/*
 * Picks the station epochs that a request selects and writes them out as StationXML or as lines of
 * text. The constructor reads the Station rows once and hands them to select(), which tests times,
 * area, codes and load dates, counts channels and groups what stays by network. The writers then
 * read the channels again, one epoch at a time, and put the same channel_selected test to them.
 * The database and the request are held by reference, and kept epochs point into the request's
 * selections, so both must outlive the object and the selections must not change meanwhile.
 */
#include "inventory.h"

#include <algorithm>
#include <set>

#include "assemble.h"
#include "text.h"

namespace respserve {
namespace {

using respbuild::ChannelRow;
using respbuild::Period;
using respbuild::stored;
namespace db = respdb::db;

// Dates are zero-padded text from year down to second, so comparing strings compares times. Both
// limits are inclusive: an epoch ending exactly at starttime is still selected.
bool in_window(const Selection& s, const Period& p) {
  return (!s.starttime || p.offdate >= *s.starttime) && (!s.endtime || p.ondate <= *s.endtime);
}

// These four limits are strict, unlike those of in_window. An epoch that is still open has no end,
// so endbefore never selects it.
bool in_times(const Request& r, const Period& p) {
  const bool open = p.offdate == respbuild::open_end;
  return (!r.startbefore || p.ondate < *r.startbefore) && (!r.startafter || p.ondate > *r.startafter) &&
         (!r.endbefore || (!open && p.offdate < *r.endbefore)) && (!r.endafter || p.offdate > *r.endafter);
}

// Limits are inclusive. A centre without a radius excludes nothing, and a radius is looked at only
// when both coordinates of the centre are there, which check_together in the request parser
// demands.
bool in_area(const Request& r, const EpochRow& e) {
  if (r.minlatitude && e.lat < *r.minlatitude) return false;
  if (r.maxlatitude && e.lat > *r.maxlatitude) return false;
  if (r.minlongitude && e.lon < *r.minlongitude) return false;
  if (r.maxlongitude && e.lon > *r.maxlongitude) return false;
  if (r.latitude && r.longitude) {
    const double d = distance_degrees(*r.latitude, *r.longitude, e.lat, e.lon);
    if (r.minradius && d < *r.minradius) return false;
    if (r.maxradius && d > *r.maxradius) return false;
  }
  return true;
}

bool selects_every_channel(const Selection& s) { return s.location.selects_all() && s.channel.selects_all(); }

// 1995/01/01 00:00:00 -> 1995-01-01T00:00:00; the open end is an empty field.
std::string text_date(const std::string& date) {
  if (date == respbuild::open_end) return "";
  std::string out = respbuild::xml_date(date);
  // xml_date ends in one character more than the text format shows.
  out.pop_back();
  return out;
}

std::string number(float value) { return respbuild::number_text(stored(value)); }

// Text answers leave in chunks too.
class TextOut {
 public:
  explicit TextOut(const DocumentSink& sink) : sink_(sink) {}
  void line(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) out_ += '|';
      out_ += fields[i];
    }
    out_ += '\n';
    // The test comes after a whole line, so a chunk never ends inside one and may run somewhat
    // past 65536 bytes.
    if (out_.size() >= 1 << 16) flush();
  }
  // Must be called after the last line, since no destructor sends what is still held back.
  void flush() {
    sink_(out_);
    out_.clear();
  }

 private:
  const DocumentSink& sink_;
  std::string out_;
};

}  // namespace

Inventory::Inventory(Database& db, const Request& request) : db_(db), request_(request) {
  std::vector<EpochRow> stations;
  std::vector<std::string> loaded;  // each epoch's lddate
  EpochRow row;
  std::string lddate;
  // The order matters: select() relies on a network's rows standing together, a station's rows
  // standing together within it, and the earliest epoch coming first.
  db.each_row("select sta ,net ,lat ,lon ,elev ,staname ,ondate ,offdate ,lddate  from Station order by net ,sta ,ondate",
              {},
              {db::bind(row.sta), db::bind(row.net), db::bind(row.lat), db::bind(row.lon), db::bind(row.elev),
               db::bind(row.staname), db::bind(row.period.ondate), db::bind(row.period.offdate), db::bind(lddate)},
              [&] {
                // The bound variables are filled anew for the next row, so both vectors take
                // copies. They grow together, which keeps loaded[i] the load date of stations[i].
                stations.push_back(row);
                loaded.push_back(lddate);
              });
  select(stations, loaded);
}

// The channels of the epochs the request may select, and only of those: a
// query of one station reads that station's rows alone.
std::vector<Inventory::StoredChannel> Inventory::read_stored_channels(const EpochRow& epoch) {
  std::vector<StoredChannel> channels;
  std::string sta = epoch.sta, net = epoch.net, ondate = epoch.period.ondate;
  ChannelRow row;
  std::string lddate;
  // Station, network and start date together name one epoch, so channels of the station's other
  // epochs stay out.
  db_.each_row(
      "select seedchan ,location ,lddate  from Station_Datalogger_LChannel where ((sta=:b0 and net=:b1) and "
      "ondate=:b2)",
      {db::bind(sta), db::bind(net), db::bind(ondate)},
      {db::bind(row.seedchan), db::bind(row.location), db::bind(lddate)},
      [&] { channels.push_back({row.seedchan, respbuild::location_code(row), lddate}); });
  return channels;
}

bool Inventory::channel_selected(const SelectedEpoch& epoch, const std::string& seedchan,
                                 const std::string& location) const {
  // One selection has to match both codes. With selections for 00 BHZ and 10 HHZ, a channel 10 BHZ
  // is not selected, although each of its codes appears in one of them.
  for (const Selection* s : epoch.selections)
    if (s->channel.matches(seedchan) && s->location.matches(location)) return true;
  return false;
}

void Inventory::select(const std::vector<EpochRow>& stations, const std::vector<std::string>& loaded) {
  // The first pass runs over the whole table before anything is filtered, because the total of a
  // network's stations and a station's first start date must also count epochs that the request
  // leaves out.
  std::map<std::string, std::string> first_ondate;    // by net and sta
  std::map<std::string, std::set<std::string>> codes;  // every station code by network
  for (const EpochRow& e : stations) {
    // emplace keeps the value already there, so the earliest start date stays. The newline keeps
    // pairs such as AB with C and A with BC apart.
    first_ondate.emplace(e.net + '\n' + e.sta, e.period.ondate);
    codes[e.net].insert(e.sta);
  }
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const EpochRow& e = stations[i];
    SelectedEpoch selected{e, first_ondate[e.net + '\n' + e.sta], 0, 0, {}};
    // The tests that need no query come first, so channels are read only for epochs that can still
    // be selected.
    if (!in_times(request_, e.period) || !in_area(request_, e)) continue;
    for (const Selection& s : request_.selections)
      if (s.network.matches(e.net) && s.station.matches(e.sta) && in_window(s, e.period))
        selected.selections.push_back(&s);
    if (selected.selections.empty()) continue;
    // A newer Station row is enough to count as updated; otherwise one newer channel among those
    // selected will do. Load dates are compared as text.
    bool updated = !request_.updatedafter || loaded[i] > *request_.updatedafter;
    // The loop runs to the end even once the epoch is known to be updated, because both counts go
    // into the document.
    for (const StoredChannel& c : read_stored_channels(e)) {
      ++selected.total_channels;
      if (!channel_selected(selected, c.seedchan, c.location)) continue;
      ++selected.selected_channels;
      if (request_.updatedafter && c.lddate > *request_.updatedafter) updated = true;
    }
    // An epoch with no matching channel stays only if one of its selections asks for all channels
    // and locations. A station without channels thus appears for net=XN, but not for
    // net=XN&cha=BHZ.
    const bool wanted_without_channels =
        std::any_of(selected.selections.begin(), selected.selections.end(),
                    [](const Selection* s) { return selects_every_channel(*s); });
    if (!updated || (selected.selected_channels == 0 && !wanted_without_channels)) continue;
    // Comparing with the last network suffices because the rows are sorted by network. The total
    // comes from the set of codes, so a station with three epochs counts once.
    if (networks_.empty() || networks_.back().code != e.net) {
      networks_.push_back(Network{e.net, e.period, codes[e.net].size(), 0, {}});
    }
    Network& n = networks_.back();
    // The span covers the epochs kept, not those of the network that were filtered out.
    n.span.ondate = std::min(n.span.ondate, e.period.ondate);
    n.span.offdate = std::max(n.span.offdate, e.period.offdate);
    // Epochs of one station are neighbours, so a station is counted when its first kept epoch
    // arrives and not again.
    if (n.epochs.empty() || n.epochs.back().epoch.sta != e.sta) ++n.selected_stations;
    n.epochs.push_back(std::move(selected));
  }
}

const char* Inventory::content_type() const {
  return request_.format == Format::text ? "text/plain; charset=utf-8" : "application/xml";
}

// Only the XML path can report a value it cannot carry; the text path returns no problem.
std::optional<std::string> Inventory::write(const std::string& created_utc, const DocumentSink& sink) {
  if (request_.format == Format::xml) return write_xml(created_utc, sink);
  write_text(sink);
  return std::nullopt;
}

std::optional<std::string> Inventory::write_xml(const std::string& created_utc, const DocumentSink& sink) {
  respbuild::InventoryDocument document("respserve " RESPDB_VERSION, created_utc, sink);
  for (const Network& n : networks_) {
    document.open_network(n.code, n.span, n.total_stations, n.selected_stations);
    for (const SelectedEpoch& s : n.epochs) {
      // At network level the network's element still carries its counts, but no station is opened.
      if (request_.level == Level::network) break;
      document.open_station(s.epoch, s.creation_date, s.total_channels, s.selected_channels);
      // Needs the values of Level to be declared from network down to response, so that both
      // channel and response pass.
      if (request_.level >= Level::channel) {
        const respbuild::StationLinks links = respbuild::read_station_links(db_, s.epoch);
        for (const ChannelRow& row : respbuild::read_channels(db_, s.epoch, "")) {
          if (!channel_selected(s, row.seedchan, respbuild::location_code(row))) continue;
          const respbuild::ChannelDescription description{row, respbuild::read_chain(db_, links, row)};
          const respbuild::ChannelResponse response = respbuild::assemble_response(description, s.epoch.period);
          document.add_channel(s.epoch, description, response, request_.level == Level::response);
        }
      }
      document.close_station();
    }
    document.close_network();
  }
  return document.finish();
}

void Inventory::write_text(const DocumentSink& sink) {
  TextOut out(sink);
  switch (request_.level) {
    case Level::network:
      out.line({"#Network", "Description", "StartTime", "EndTime", "TotalStations"});
      for (const Network& n : networks_)
        out.line({n.code, "", text_date(n.span.ondate), text_date(n.span.offdate), std::to_string(n.total_stations)});
      break;
    case Level::station:
      out.line({"#Network", "Station", "Latitude", "Longitude", "Elevation", "SiteName", "StartTime", "EndTime"});
      for (const Network& n : networks_)
        for (const SelectedEpoch& s : n.epochs)
          out.line({s.epoch.net, s.epoch.sta, number(s.epoch.lat), number(s.epoch.lon), number(s.epoch.elev),
                    s.epoch.staname, text_date(s.epoch.period.ondate), text_date(s.epoch.period.offdate)});
      break;
    case Level::channel:
    // The request parser refuses level=response with format=text, so this label merely shares the
    // channel lines.
    case Level::response:
      out.line({"#Network", "Station", "Location", "Channel", "Latitude", "Longitude", "Elevation", "Depth",
                "Azimuth", "Dip", "SensorDescription", "Scale", "ScaleFreq", "ScaleUnits", "SampleRate",
                "StartTime", "EndTime"});
      for (const Network& n : networks_)
        for (const SelectedEpoch& s : n.epochs) {
          const respbuild::StationLinks links = respbuild::read_station_links(db_, s.epoch);
          for (const ChannelRow& row : respbuild::read_channels(db_, s.epoch, "")) {
            const std::string location = respbuild::location_code(row);
            if (!channel_selected(s, row.seedchan, location)) continue;
            const respbuild::ChannelDescription description{row, respbuild::read_chain(db_, links, row)};
            const respbuild::ChannelResponse response = respbuild::assemble_response(description, s.epoch.period);
            // Without a sensor the line falls back to the station's coordinates and depth 0, and
            // azimuth, dip and description stay empty.
            const respbuild::SensorLink* sensor = description.chain.sensor ? &*description.chain.sensor : nullptr;
            // Null when the response or its sensitivity is absent; the three scale columns are
            // then empty, so the number of columns stays the same.
            const respbuild::Sensitivity* scale =
                response.response && response.response->sensitivity ? &*response.response->sensitivity : nullptr;
            out.line({s.epoch.net, s.epoch.sta, location, row.seedchan, number(sensor ? sensor->lat : s.epoch.lat),
                      number(sensor ? sensor->lon : s.epoch.lon), number(sensor ? sensor->elev : s.epoch.elev),
                      number(sensor ? sensor->edepth : 0.0f), sensor ? number(sensor->azimuth) : "",
                      sensor ? number(sensor->dip) : "", sensor ? sensor->name : "",
                      scale ? respbuild::number_text(scale->value) : "",
                      scale ? respbuild::number_text(scale->frequency) : "", scale ? scale->input_units : "",
                      number(row.samprate), text_date(s.epoch.period.ondate), text_date(s.epoch.period.offdate)});
          }
        }
      break;
  }
  out.flush();
}

}  // namespace respserve
