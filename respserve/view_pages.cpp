/*
 * Builds the HTML of the web view's pages as strings and reads the rows they show. read_all_epochs
 * feeds networks_page and network_page, which need its order, since they group neighbouring rows
 * of the same station. read_epoch_view gathers an epoch's findings, chains and responses once for
 * station_page and channel_page. The page functions open with page_head, close with page_foot and
 * take their addresses from Links, so the same code serves the service and an export. Helpers
 * ending in plain text leave escaping to their caller, while those returning markup have escaped
 * their data already.
 */
#include "view_pages.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "epoch_checks.h"
#include "text.h"

namespace respserve {
namespace {

using respbuild::xml_escaped;
using respdb::text_of;
namespace db = respdb::db;

// The open_end date is a marker for an epoch that has not ended, so it is shown as a word and not
// as a date.
std::string shown_end(const std::string& offdate) {
  return offdate == respbuild::open_end ? "open" : iso_date(offdate);
}

// Reads the date as UTC, whatever the machine's time zone. Text that does not match the pattern
// gives 0, the start of 1970.
std::time_t seconds_of(const std::string& date) {
  std::tm parts{};
  if (!strptime(date.c_str(), "%Y/%m/%d %H:%M:%S", &parts)) return 0;
  return timegm(&parts);
}

// Takes plain text for both arguments and returns markup: escaping the result again would show the
// tags on the page.
std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + xml_escaped(href) + "\">" + xml_escaped(text) + "</a>";
}

// Closes the main, body and html elements that page_head leaves open.
std::string page_foot() { return "</main>\n</body></html>\n"; }

// `title` is plain text and is escaped here, but the steps of `trail` are markup and go in as they
// are. A caller passes either a link() or a text it has escaped itself.
std::string page_head(const Links& links, const std::string& title, const std::vector<std::string>& trail) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + xml_escaped(title) + "</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"" + links.asset("view.css") + "\">\n</head>\n<body>\n<nav>" +
      link(links.home(), "respdb");
  for (const std::string& step : trail) out += " › " + step;
  return out + "</nav>\n<main>\n<h1>" + xml_escaped(title) + "</h1>\n";
}

// sensor → filter-amplifier → digitizer → datalogger → filter sequence, as far as the rows go.
std::string chain_text(const respbuild::Chain& chain) {
  // Holds only the stages that were found, so the arrows join neighbours without gaps.
  std::vector<std::string> links;
  if (chain.sensor)
    links.push_back("sensor " + xml_escaped(chain.sensor->name + " " + chain.sensor->serial_nb) +
                    (chain.sensor->component_type.empty() ? "" : " (" + xml_escaped(chain.sensor->component_type) + ")"));
  if (chain.filamp) links.push_back("filter-amplifier " + xml_escaped(chain.filamp->name + " " + chain.filamp->serial_nb));
  // A digitizer number of 0 counts as no digitizer, and the stage is left out.
  if (chain.digi_nb) links.push_back(text_of("digitizer %d channel %d", chain.digi_nb, chain.digi_channel));
  if (chain.datalogger)
    links.push_back("datalogger " + xml_escaped(chain.datalogger->data_type + " " + chain.datalogger->serial_nb));
  if (chain.sequence) links.push_back("filter sequence " + xml_escaped(chain.sequence->name));
  std::string out;
  for (const std::string& l : links) out += (out.empty() ? "" : " → ") + l;
  // What is missing comes last, after the stages that were found, or stands alone when there are
  // none.
  if (!chain.missing.empty()) out += (out.empty() ? "" : " → ") + ("<span class=\"missing\">" + xml_escaped(chain.missing) + "</span>");
  return out;
}

// Tells apart a channel without a response ("no response") from a response with neither a
// sensitivity nor a polynomial ("none"). A sensitivity wins where both are present.
std::string sensitivity_text(const ChannelResponse& response) {
  if (!response.response) return "no response";
  // Six significant digits: 1234567.8 is shown as 1.23457e+06.
  if (const auto& s = response.response->sensitivity)
    return xml_escaped(text_of("%.6g", s->value.value) + " " + s->output_units + " per " + s->input_units + " at " +
                       respbuild::number_text(s->frequency) + " Hz");
  if (const auto& p = response.response->instrument_polynomial)
    return xml_escaped("polynomial, " + p->input_units + " to " + p->output_units);
  return "none";
}

// Takes plain messages and escapes them here. An empty list still gives a visible "none", so that
// a checked epoch or channel does not look like a blank cell.
std::string findings_list(const std::vector<std::string>& findings) {
  if (findings.empty()) return "<span class=\"passed\">none</span>";
  std::string out = "<ul class=\"findings\">";
  for (const std::string& f : findings) out += "<li>" + xml_escaped(f) + "</li>";
  return out + "</ul>";
}

// Plain text, to be escaped by findings_list.
std::vector<std::string> channel_findings(const ChannelResponse& response) {
  std::vector<std::string> out;
  for (const respbuild::Finding& f : response.findings) out.push_back(f.check + ": " + f.message);
  return out;
}

std::string epoch_title(const EpochRow& e) {
  return e.net + "." + e.sta + " from " + iso_date(e.period.ondate);
}

// Both steps are links. station_page swaps the second for plain text, being that page itself;
// channel_page adds its own step after them.
std::vector<std::string> epoch_trail(const EpochRow& e, const Links& links) {
  return {link(links.network(e.net), e.net), link(links.station(e), e.sta + " " + iso_date(e.period.ondate))};
}

}  // namespace

// Adds one second to the count of seconds, so that the carry is right across minutes, days and
// years: 2001/12/31 23:59:59 gives 2002-01-01T00:00:00. Links uses the result as both start and
// end time of a query.
std::string inside_epoch(const std::string& ondate) {
  const std::time_t t = seconds_of(ondate) + 1;
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

std::string in_query(std::string_view value) {
  std::string out;
  for (const char c : value) {
    // Works byte by byte: a space becomes %20, and a UTF-8 é becomes %C3%A9. The casts keep bytes
    // above 127 from turning negative, which isalnum does not allow and which %02X would print too
    // long.
    if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~:").find(c) != std::string_view::npos)
      out += c;
    else
      out += text_of("%%%02X", static_cast<unsigned char>(c));
  }
  return out;
}

std::string location_or_dashes(const ChannelRow& row) {
  const std::string location = respbuild::location_code(row);
  return location.empty() ? "--" : location;
}

// Every station epoch, by network, station and start.
std::vector<EpochRow> read_all_epochs(Database& db) {
  std::vector<EpochRow> epochs;
  EpochRow row;
  // The one `row` is bound to the columns, in the order of the select, and is copied out at each
  // fetch before the next overwrites it. In `db::bind` the name is the namespace, in `db.each_row`
  // the parameter.
  db.each_row("select sta ,net ,lat ,lon ,elev ,staname ,ondate ,offdate  from Station order by net ,sta ,ondate", {},
              {db::bind(row.sta), db::bind(row.net), db::bind(row.lat), db::bind(row.lon), db::bind(row.elev),
               db::bind(row.staname), db::bind(row.period.ondate), db::bind(row.period.offdate)},
              [&] { epochs.push_back(row); });
  return epochs;
}

EpochView read_epoch_view(Database& db, const EpochRow& epoch) {
  EpochView view{epoch, respbuild::epoch_findings(db, epoch), {}};
  // The page names the epoch already.
  const std::string named = epoch.net + "." + epoch.sta + " " + epoch.period.ondate + ": ";
  // Works on the stored findings: "XX.ABC <ondate>: text" becomes "text". One without this prefix
  // stays whole.
  for (std::string& finding : view.findings)
    if (finding.starts_with(named)) finding.erase(0, named.size());
  // Read once for the epoch and shared by the chains of its channels.
  const respbuild::StationLinks links = respbuild::read_station_links(db, epoch);
  for (const ChannelRow& row : respbuild::read_channels(db, epoch, "")) {
    ChannelDescription description{row, respbuild::read_chain(db, links, row)};
    // The description must be used here before the next line moves it into the view.
    ChannelResponse response = respbuild::assemble_response(description, epoch.period);
    view.channels.push_back({std::move(description), std::move(response)});
  }
  return view;
}

std::string networks_page(const std::vector<EpochRow>& epochs, const Links& links) {
  // The map puts the networks in order of name. A station is counted when it differs from the last
  // one added, so its rows must be adjacent: rows A, A, B give 2 stations and 3 epochs.
  std::map<std::string, std::pair<std::vector<std::string>, std::size_t>> networks;  // stations, epochs
  for (const EpochRow& e : epochs) {
    auto& [stations, count] = networks[e.net];
    if (stations.empty() || stations.back() != e.sta) stations.push_back(e.sta);
    ++count;
  }
  std::string out = page_head(links, "Networks", {});
  out += "<p>" + link(links.networks_document(), "StationXML of the networks") + "</p>\n";
  out += "<div class=\"scroll\"><table>\n<tr><th>Network</th><th>Stations</th><th>Epochs</th><th>StationXML</th></tr>\n";
  for (const auto& [net, counts] : networks)
    out += "<tr><td>" + link(links.network(net), net) + "</td><td>" + std::to_string(counts.first.size()) +
           "</td><td>" + std::to_string(counts.second) + "</td><td>" +
           link(links.network_document(net), "stations") + "</td></tr>\n";
  return out + "</table></div>\n" + page_foot();
}

std::string network_page(const std::string& net, const std::vector<EpochRow>& epochs, const Links& links) {
  // The time line spans the epochs; an open one runs to today.
  const std::time_t now = std::time(nullptr);
  // Starting values that the first epoch replaces: `first` can only move back from now, `last`
  // only forward from 1970.
  std::time_t first = now, last = 0;
  for (const EpochRow& e : epochs) {
    first = std::min(first, seconds_of(e.period.ondate));
    last = std::max(last, e.period.offdate == respbuild::open_end ? now : seconds_of(e.period.offdate));
  }
  // At least one second, so that the division in `at` never meets zero.
  const double span = std::max<double>(1, static_cast<double>(last - first));
  // A date's place on the time line in percent: with a span of 1000 seconds, a date 250 seconds
  // after `first` is at 25. An open end is placed at `last`, the right edge, even where another
  // epoch ends later than today.
  const auto at = [&](const std::string& date) {
    const std::time_t t = date == respbuild::open_end ? last : seconds_of(date);
    return 100.0 * static_cast<double>(t - first) / span;
  };
  char first_year[8], last_year[8];
  std::tm parts{};
  gmtime_r(&first, &parts);
  std::strftime(first_year, sizeof first_year, "%Y", &parts);
  gmtime_r(&last, &parts);
  std::strftime(last_year, sizeof last_year, "%Y", &parts);

  std::string out = page_head(links, "Network " + net, {xml_escaped(net)});
  out += "<p>" + link(links.network_document(net), "StationXML of the stations") + "</p>\n";
  std::string table = "<div class=\"scroll\"><table class=\"stations\">\n<tr><th>Station</th><th>Name</th><th>Epochs</th></tr>\n";
  std::string lines = "<div class=\"timeline\">\n";
  // Each turn takes the run of rows from `i` up to `end` that share a station, and fills its table
  // row and its time line together.
  for (std::size_t i = 0; i < epochs.size();) {
    std::size_t end = i;
    while (end < epochs.size() && epochs[end].sta == epochs[i].sta) ++end;
    std::string list, bars;
    for (std::size_t k = i; k < end; ++k) {
      const EpochRow& e = epochs[k];
      const std::string when = iso_date(e.period.ondate) + " – " + shown_end(e.period.offdate);
      // Each date kept whole where the line breaks on a phone.
      list += "<li><a href=\"" + xml_escaped(links.station(e)) + "\"><span>" + iso_date(e.period.ondate) +
              "</span> – <span>" + shown_end(e.period.offdate) + "</span></a></li>";
      // A bar is at least 0.5 percent wide, so that a short epoch can still be seen and clicked:
      // one day in ten years would be about 0.03.
      const double left = at(e.period.ondate), width = std::max(0.5, at(e.period.offdate) - left);
      // The escaped temporaries live until the whole statement ends, so their c_str() pointers
      // hold during the call.
      bars += text_of("<a class=\"epoch\" style=\"left:%.3f%%;width:%.3f%%\" href=\"%s\" title=\"%s\"></a>", left,
                      width, xml_escaped(links.station(e)).c_str(), xml_escaped(e.sta + " " + when).c_str());
    }
    // The rows are in order of start, so the name shown is that of the station's latest epoch.
    table += "<tr><td>" + xml_escaped(epochs[i].sta) + "</td><td>" + xml_escaped(epochs[end - 1].staname) +
             "</td><td><ul class=\"epochs\">" + list + "</ul></td></tr>\n";
    lines += "<div class=\"line\"><span>" + xml_escaped(epochs[i].sta) + "</span><div class=\"track\">" + bars +
             "</div></div>\n";
    i = end;
  }
  out += table + "</table></div>\n<h2>Epochs on a time line</h2>\n" + lines +
         "<div class=\"line years\"><span></span><div><span>" + first_year + "</span><span>" + last_year +
         "</span></div></div>\n</div>\n";
  return out + page_foot();
}

std::string station_page(const EpochView& view, const Links& links) {
  const EpochRow& e = view.epoch;
  std::vector<std::string> trail = epoch_trail(e, links);
  // The last step is this page, so it is named without a link.
  trail.pop_back();
  trail.push_back(xml_escaped(e.sta + " " + iso_date(e.period.ondate)));
  std::string out = page_head(links, epoch_title(e), trail);
  out += "<p>" + xml_escaped(e.staname) + ", " + iso_date(e.period.ondate) + " – " + shown_end(e.period.offdate) +
         text_of(", latitude %.4f, longitude %.4f, elevation %.1f m. ", e.lat, e.lon, e.elev) +
         link(links.epoch_document(e), "StationXML of the epoch") + "</p>\n";
  out += "<h2>Findings of the epoch</h2>\n" + findings_list(view.findings) + "\n<h2>Channels</h2>\n";
  out += "<div class=\"scroll\"><table class=\"channels\">\n<tr><th>Channel</th><th>Rate</th><th>Chain</th>"
         "<th>Sensitivity</th><th>Findings</th><th>StationXML</th></tr>\n";
  for (const ChannelView& c : view.channels) {
    const ChannelRow& row = c.description.row;
    // Each cell names its column for a phone, where the rows stand as blocks.
    out += "<tr><td data-label=\"Channel\">" + link(links.channel(e, row), location_or_dashes(row) + "." + row.seedchan) +
           "</td><td data-label=\"Rate\">" + respbuild::number_text(respbuild::stored(row.samprate)) +
           " Hz</td><td data-label=\"Chain\">" + chain_text(c.description.chain) +
           "</td><td data-label=\"Sensitivity\">" + sensitivity_text(c.response) +
           "</td><td data-label=\"Findings\">" + findings_list(channel_findings(c.response)) +
           "</td><td data-label=\"StationXML\">" + link(links.channel_document(e, row), "response") + "</td></tr>\n";
  }
  return out + "</table></div>\n" + page_foot();
}

std::string channel_page(const EpochView& view, const ChannelView& channel, const Links& links) {
  const EpochRow& e = view.epoch;
  const ChannelRow& row = channel.description.row;
  const std::string name = respbuild::channel_name(e, row);
  std::vector<std::string> trail = epoch_trail(e, links);
  trail.push_back(xml_escaped(location_or_dashes(row) + "." + row.seedchan));
  std::string out = page_head(links, name + " from " + iso_date(e.period.ondate), trail);
  out += "<p>" + chain_text(channel.description.chain) + "</p>\n<p>Sensitivity: " + sensitivity_text(channel.response) +
         ". " + link(links.channel_document(e, row), "StationXML of the channel") + "</p>\n";
  out += "<p>Findings: " + findings_list(channel_findings(channel.response)) + "</p>\n";
  // The element carries the address of the curves, and the text inside it is what shows where no
  // script runs.
  out += "<div id=\"plots\" data-curves=\"" + xml_escaped(links.curves(e, row)) +
         "\"><p class=\"waiting\">The plots need JavaScript.</p></div>\n";
  out += "<link rel=\"stylesheet\" href=\"" + links.asset("uPlot.min.css") + "\">\n";
  out += "<script src=\"" + links.asset("uPlot.iife.min.js") + "\"></script>\n";
  // Only an export loads the curves as a script. Plain script tags run in document order, so this
  // one has to stay before view.js, and all of them after the plots element, which then already
  // exists.
  if (links.files()) out += "<script src=\"" + xml_escaped(links.curves(e, row)) + "\"></script>\n";
  out += "<script src=\"" + links.asset("view.js") + "\"></script>\n";
  return out + page_foot();
}

}  // namespace respserve
