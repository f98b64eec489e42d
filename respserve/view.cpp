#include "view.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "assemble.h"
#include "curves.h"
#include "curves_answer.h"
#include "epoch.h"
#include "epoch_checks.h"
#include "output.h"
#include "service.h"
#include "snapshot.h"
#include "stationxml.h"
#include "text.h"
#include "view_assets.h"

namespace respserve {
namespace {

using respbuild::ChannelDescription;
using respbuild::ChannelResponse;
using respbuild::ChannelRow;
using respbuild::Database;
using respbuild::EpochRow;
using respbuild::xml_escaped;
using respdb::text_of;
namespace db = respdb::db;

constexpr std::string_view html_type = "text/html; charset=utf-8";

// 2004/05/31 00:00:00 -> 2004-05-31T00:00:00
std::string iso_date(const std::string& date) {
  std::string out = respbuild::xml_date(date);
  out.pop_back();
  return out;
}

std::string shown_end(const std::string& offdate) {
  return offdate == respbuild::open_end ? "open" : iso_date(offdate);
}

std::time_t seconds_of(const std::string& date) {
  std::tm parts{};
  if (!strptime(date.c_str(), "%Y/%m/%d %H:%M:%S", &parts)) return 0;
  return timegm(&parts);
}

// An instant in the epoch, after its start: selects it alone where the
// epoch before it ends as it starts.
std::string inside_epoch(const std::string& ondate) {
  const std::time_t t = seconds_of(ondate) + 1;
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

// A value in a URL's query: what is not a letter, a digit or -._~: as %XX.
std::string in_query(std::string_view value) {
  std::string out;
  for (const char c : value) {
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

std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + xml_escaped(href) + "\">" + xml_escaped(text) + "</a>";
}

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

std::string page_foot() { return "</main>\n</body></html>\n"; }

// Every station epoch, by network, station and start.
std::vector<EpochRow> read_all_epochs(Database& db) {
  std::vector<EpochRow> epochs;
  EpochRow row;
  db.each_row("select sta ,net ,lat ,lon ,elev ,staname ,ondate ,offdate  from Station order by net ,sta ,ondate", {},
              {db::bind(row.sta), db::bind(row.net), db::bind(row.lat), db::bind(row.lon), db::bind(row.elev),
               db::bind(row.staname), db::bind(row.period.ondate), db::bind(row.period.offdate)},
              [&] { epochs.push_back(row); });
  return epochs;
}

struct ChannelView {
  ChannelDescription description;
  ChannelResponse response;
};

struct EpochView {
  EpochRow epoch;
  std::vector<std::string> findings;
  std::vector<ChannelView> channels;
};

EpochView read_epoch_view(Database& db, const EpochRow& epoch) {
  EpochView view{epoch, respbuild::epoch_findings(db, epoch), {}};
  // The page names the epoch already.
  const std::string named = epoch.net + "." + epoch.sta + " " + epoch.period.ondate + ": ";
  for (std::string& finding : view.findings)
    if (finding.starts_with(named)) finding.erase(0, named.size());
  const respbuild::StationLinks links = respbuild::read_station_links(db, epoch);
  for (const ChannelRow& row : respbuild::read_channels(db, epoch, "")) {
    ChannelDescription description{row, respbuild::read_chain(db, links, row)};
    ChannelResponse response = respbuild::assemble_response(description, epoch.period);
    view.channels.push_back({std::move(description), std::move(response)});
  }
  return view;
}

std::string networks_page(const std::vector<EpochRow>& epochs, const Links& links) {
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
  std::time_t first = now, last = 0;
  for (const EpochRow& e : epochs) {
    first = std::min(first, seconds_of(e.period.ondate));
    last = std::max(last, e.period.offdate == respbuild::open_end ? now : seconds_of(e.period.offdate));
  }
  const double span = std::max<double>(1, static_cast<double>(last - first));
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
      const double left = at(e.period.ondate), width = std::max(0.5, at(e.period.offdate) - left);
      bars += text_of("<a class=\"epoch\" style=\"left:%.3f%%;width:%.3f%%\" href=\"%s\" title=\"%s\"></a>", left,
                      width, xml_escaped(links.station(e)).c_str(), xml_escaped(e.sta + " " + when).c_str());
    }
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

// sensor → filter-amplifier → digitizer → datalogger → filter sequence, as far as the rows go.
std::string chain_text(const respbuild::Chain& chain) {
  std::vector<std::string> links;
  if (chain.sensor)
    links.push_back("sensor " + xml_escaped(chain.sensor->name + " " + chain.sensor->serial_nb) +
                    (chain.sensor->component_type.empty() ? "" : " (" + xml_escaped(chain.sensor->component_type) + ")"));
  if (chain.filamp) links.push_back("filter-amplifier " + xml_escaped(chain.filamp->name + " " + chain.filamp->serial_nb));
  if (chain.digi_nb) links.push_back(text_of("digitizer %d channel %d", chain.digi_nb, chain.digi_channel));
  if (chain.datalogger)
    links.push_back("datalogger " + xml_escaped(chain.datalogger->data_type + " " + chain.datalogger->serial_nb));
  if (chain.sequence) links.push_back("filter sequence " + xml_escaped(chain.sequence->name));
  std::string out;
  for (const std::string& l : links) out += (out.empty() ? "" : " → ") + l;
  if (!chain.missing.empty()) out += (out.empty() ? "" : " → ") + ("<span class=\"missing\">" + xml_escaped(chain.missing) + "</span>");
  return out;
}

std::string sensitivity_text(const ChannelResponse& response) {
  if (!response.response) return "no response";
  if (const auto& s = response.response->sensitivity)
    return xml_escaped(text_of("%.6g", s->value.value) + " " + s->output_units + " per " + s->input_units + " at " +
                       respbuild::number_text(s->frequency) + " Hz");
  if (const auto& p = response.response->instrument_polynomial)
    return xml_escaped("polynomial, " + p->input_units + " to " + p->output_units);
  return "none";
}

std::string findings_list(const std::vector<std::string>& findings) {
  if (findings.empty()) return "<span class=\"passed\">none</span>";
  std::string out = "<ul class=\"findings\">";
  for (const std::string& f : findings) out += "<li>" + xml_escaped(f) + "</li>";
  return out + "</ul>";
}

std::vector<std::string> channel_findings(const ChannelResponse& response) {
  std::vector<std::string> out;
  for (const respbuild::Finding& f : response.findings) out.push_back(f.check + ": " + f.message);
  return out;
}

std::string epoch_title(const EpochRow& e) {
  return e.net + "." + e.sta + " from " + iso_date(e.period.ondate);
}

std::vector<std::string> epoch_trail(const EpochRow& e, const Links& links) {
  return {link(links.network(e.net), e.net), link(links.station(e), e.sta + " " + iso_date(e.period.ondate))};
}

std::string station_page(const EpochView& view, const Links& links) {
  const EpochRow& e = view.epoch;
  std::vector<std::string> trail = epoch_trail(e, links);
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
  out += "<div id=\"plots\" data-curves=\"" + xml_escaped(links.curves(e, row)) +
         "\"><p class=\"waiting\">The plots need JavaScript.</p></div>\n";
  out += "<link rel=\"stylesheet\" href=\"" + links.asset("uPlot.min.css") + "\">\n";
  out += "<script src=\"" + links.asset("uPlot.iife.min.js") + "\"></script>\n";
  if (links.files()) out += "<script src=\"" + xml_escaped(links.curves(e, row)) + "\"></script>\n";
  out += "<script src=\"" + links.asset("view.js") + "\"></script>\n";
  return out + page_foot();
}

const ViewAsset* find_asset(std::string_view name) {
  for (const ViewAsset& a : view_assets)
    if (a.name == name) return &a;
  return nullptr;
}

std::optional<std::string> parameter(const Parameters& parameters, std::string_view name) {
  for (const auto& [key, value] : parameters)
    if (key == name) return value;
  return std::nullopt;
}

const EpochRow* epoch_holding(const std::vector<EpochRow>& epochs, const std::string& instant) {
  for (const EpochRow& e : epochs)
    if (e.period.ondate <= instant && instant < e.period.offdate) return &e;
  return nullptr;
}

ViewAnswer page_answer(Database& db, std::string_view page, const Parameters& parameters) {
  const Links links(false);
  const auto html = [](std::string body) { return ViewAnswer{200, std::string(html_type), std::move(body)}; };
  if (page.empty()) return html(networks_page(read_all_epochs(db), links));
  if (page == "network") {
    const std::optional<std::string> net = parameter(parameters, "net");
    if (!net) return {400, "", "net is needed: the network's code"};
    std::vector<EpochRow> epochs = read_all_epochs(db);
    std::erase_if(epochs, [&](const EpochRow& e) { return e.net != *net; });
    if (epochs.empty()) return {404, "", "no network " + *net};
    return html(network_page(*net, epochs, links));
  }
  CurvesRequest request;
  if (page == "station") {
    const auto net = parameter(parameters, "net"), sta = parameter(parameters, "sta"), time = parameter(parameters, "time");
    if (!net || !sta || !time) return {400, "", "net, sta and time are needed: the station epoch that holds the time"};
    const std::optional<std::string> instant = database_time(*time);
    if (!instant) return {400, "", "Bad value for time: \"" + *time + "\" (a time YYYY-MM-DDThh:mm:ss in UTC)"};
    request.net = *net;
    request.sta = *sta;
    request.instant = *instant;
  } else if (page == "channel") {
    if (auto wrong = read_curves_parameters(parameters, request)) return {400, "", *wrong};
  } else {
    return {404, "", "no such page: " + std::string(view_path) + std::string(page)};
  }
  const std::vector<EpochRow> epochs = respbuild::read_epochs(db, request.sta, request.net);
  const EpochRow* epoch = epoch_holding(epochs, request.instant);
  if (!epoch) return {404, "", "no epoch of " + request.net + "." + request.sta + " holds " + request.instant};
  const EpochView view = read_epoch_view(db, *epoch);
  if (page == "station") return html(station_page(view, links));
  for (const ChannelView& c : view.channels)
    if (c.description.row.seedchan == request.seedchan && respbuild::location_code(c.description.row) == request.location)
      return html(channel_page(view, c, links));
  return {404, "", text_of("no channel %s.%s.%s.%s in the epoch that starts %s", request.net.c_str(), request.sta.c_str(),
                           request.location.c_str(), request.seedchan.c_str(), epoch->period.ondate.c_str())};
}

// The answer that `work` makes on one snapshot, or the failure of the database.
ViewAnswer answer_on_snapshot(const respdb::Settings& settings, const std::function<ViewAnswer(Database&)>& work) {
  ViewAnswer answer;
  if (const auto failed = on_snapshot(settings, [&](Database& db) { answer = work(db); }))
    return {failed->status, "", failed->detail};
  return answer;
}

// An export's files, each written whole or not at all.
class ExportDirectory {
 public:
  explicit ExportDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void write(const std::string& name, std::string_view content) {
    if (problem_) return;
    respbuild::DocumentFile file((dir_ / name).string());
    file.write(content);
    problem_ = file.finish();
  }
  // The StationXML answer to `query`, as the service gives it.
  void write_document(const respdb::Settings& settings, const std::string& name, const std::string& query) {
    if (problem_) return;
    Parameters parameters;
    Request request;
    if (auto wrong = decode_query_string(query, parameters); wrong || read_parameters(parameters, request)) {
      problem_ = "cannot ask for " + query;
      return;
    }
    respbuild::DocumentFile file((dir_ / name).string());
    Head head;
    const auto ended = answer(settings, request, [&](const Head& h) { head = h; }, [&](std::string_view chunk) { file.write(chunk); });
    if (head.status != 200) problem_ = query + ": " + (head.detail.empty() ? "no data" : head.detail);
    else if (ended) problem_ = query + ": " + *ended;
    else problem_ = file.finish();
  }
  std::optional<std::string>& problem() { return problem_; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> problem_;
};

}  // namespace

ViewAnswer view_answer(const respdb::Settings& settings, std::string_view page, const Parameters& parameters) {
  constexpr std::string_view assets = "static/";
  if (page.substr(0, assets.size()) == assets) {
    const ViewAsset* asset = find_asset(page.substr(assets.size()));
    if (!asset) return {404, "", "no such file: " + std::string(view_path) + std::string(page)};
    return {200, std::string(asset->type), std::string(asset->content)};
  }
  return answer_on_snapshot(settings, [&](Database& db) { return page_answer(db, page, parameters); });
}

std::optional<std::string> export_view(const respdb::Settings& settings, const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(dir) / "static", error);
  if (error) return "cannot create " + dir + "/static: " + error.message();
  ExportDirectory out(dir);
  for (const ViewAsset& a : view_assets) out.write("static/" + std::string(a.name), a.content);
  const Links links(true);
  const ViewAnswer made = answer_on_snapshot(settings, [&](Database& db) {
    const std::vector<EpochRow> epochs = read_all_epochs(db);
    for (const EpochRow& e : epochs)
      if (!respbuild::fit_for_file_name(e.net) || !respbuild::fit_for_file_name(e.sta))
        return ViewAnswer{1, "", "the station " + e.net + "." + e.sta + " has a code that cannot name a file"};
    out.write(links.home(), networks_page(epochs, links));
    out.write_document(settings, links.networks_document(), "level=network");
    for (std::size_t i = 0; i < epochs.size();) {
      std::size_t end = i;
      while (end < epochs.size() && epochs[end].net == epochs[i].net) ++end;
      const std::string& net = epochs[i].net;
      out.write(links.network(net), network_page(net, {epochs.begin() + i, epochs.begin() + end}, links));
      out.write_document(settings, links.network_document(net), Links::network_query(net));
      i = end;
    }
    for (const EpochRow& e : epochs) {
      const EpochView view = read_epoch_view(db, e);
      out.write(links.station(e), station_page(view, links));
      out.write_document(settings, links.epoch_document(e), Links::epoch_query(e));
      for (const ChannelView& c : view.channels) {
        const ChannelRow& row = c.description.row;
        const std::string curves = respbuild::curves_json(e, row, c.response);
        out.write(links.channel(e, row), channel_page(view, c, links));
        out.write(Links::base(e, &row) + ".curves.json", curves + "\n");
        out.write(links.curves(e, row), "window.respdbCurves = " + curves + ";\n");
      }
      if (out.problem()) break;
    }
    return ViewAnswer{};
  });
  if (made.status != 200) return made.body;
  return out.problem();
}

}  // namespace respserve
