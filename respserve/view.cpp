/*
 * Makes the web view's pages in two ways: one at a time for a request, or all at once as files in
 * a directory. Both build the pages with the same functions and differ in the Links object handed
 * to them. A request for a static asset is met from a built-in table, while the other pages are
 * made inside one database snapshot. The export does all its reading in a single snapshot too, so
 * its pages, StationXML documents and curves agree with one another.
 */
#include "view.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "curves.h"
#include "curves_answer.h"
#include "epoch.h"
#include "inventory.h"
#include "output.h"
#include "service.h"
#include "snapshot.h"
#include "stationxml.h"
#include "text.h"
#include "view_assets.h"
#include "view_pages.h"

namespace respserve {
namespace {

using respdb::text_of;

constexpr std::string_view html_type = "text/html; charset=utf-8";

// The loop variable is a reference, so the address returned is that of the table's entry and stays
// valid after the call.
const ViewAsset* find_asset(std::string_view name) {
  for (const ViewAsset& a : view_assets)
    if (a.name == name) return &a;
  return nullptr;
}

// The first of repeated names wins: net=AA&net=BB gives AA. A name given with an empty value
// counts as present.
std::optional<std::string> parameter(const Parameters& parameters, std::string_view name) {
  for (const auto& [key, value] : parameters)
    if (key == name) return value;
  return std::nullopt;
}

// The empty page name is the list of networks. The network page is finished in its own branch;
// station and channel only fill in the request there, then share the epoch lookup below.
ViewAnswer page_answer(Database& db, std::string_view page, const Parameters& parameters) {
  const Links links(false);
  const auto html = [](std::string body) { return ViewAnswer{200, std::string(html_type), std::move(body)}; };
  if (page.empty()) return html(networks_page(read_all_epochs(db), links));
  if (page == "network") {
    const std::optional<std::string> net = parameter(parameters, "net");
    if (!net) return {400, "", "net is needed: the network's code"};
    std::vector<EpochRow> epochs = read_all_epochs(db);
    const std::string code = respdb::upper_case(*net);
    // Codes are compared exactly, so the client's text is put in upper case first: net=aa finds
    // AA.
    std::erase_if(epochs, [&](const EpochRow& e) { return e.net != code; });
    if (epochs.empty()) return {404, "", "no network " + code};
    return html(network_page(code, epochs, links));
  }
  CurvesRequest request;
  if (page == "station") {
    const auto net = parameter(parameters, "net"), sta = parameter(parameters, "sta"), time = parameter(parameters, "time");
    if (!net || !sta || !time) return {400, "", "net, sta and time are needed: the station epoch that holds the time"};
    // find_epoch is given the instant in the database's form, YYYY/MM/DD HH:MM:SS, not as the
    // client wrote it.
    const std::optional<std::string> instant = database_time(*time);
    if (!instant) return {400, "", bad_value("time", *time, "a time YYYY-MM-DDThh:mm:ss in UTC")};
    request.net = respdb::upper_case(*net);
    request.sta = respdb::upper_case(*sta);
    request.instant = *instant;
  } else if (page == "channel") {
    if (auto wrong = read_curves_parameters(parameters, request)) return {400, "", *wrong};
  } else {
    return {404, "", "no such page: " + std::string(view_path) + std::string(page)};
  }
  // Held in a local of its own because epoch, used to the end of the function, comes from this
  // list.
  const std::vector<EpochRow> epochs = respbuild::read_epochs(db, request.sta, request.net);
  const EpochRow* epoch = respbuild::find_epoch(epochs, request.instant);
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
  // The work fills this by reference. If the database fails, whatever it holds is dropped in
  // favour of the failure's status and detail.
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
    // The first problem sticks and turns later writes into no-ops, so a caller may write many
    // files and ask for the problem once at the end.
    if (problem_) return;
    respbuild::DocumentFile file((dir_ / name).string());
    file.write(content);
    problem_ = file.finish();
  }
  // The StationXML answer to `query`, as the service gives it, from the
  // export's own snapshot.
  void write_document(Database& db, const std::string& name, const std::string& query) {
    if (problem_) return;
    Parameters parameters;
    Request request;
    // The parameters are read only if the query string decoded, since || stops at the first
    // failure.
    if (auto wrong = decode_query_string(query, parameters); wrong || read_parameters(parameters, request)) {
      problem_ = "cannot ask for " + query;
      return;
    }
    Inventory inventory(db, request);
    // The service answers an empty selection with its no-data status; for an export it is a
    // problem, and no file is opened.
    if (inventory.empty()) {
      problem_ = query + ": no data";
      return;
    }
    respbuild::DocumentFile file((dir_ / name).string());
    // finish() is called only after a complete body; one that ended early leaves its reason as the
    // problem instead.
    if (const auto wrong = inventory.write(now_utc(), [&](std::string_view chunk) { file.write(chunk); }))
      problem_ = query + ": " + *wrong;
    else
      problem_ = file.finish();
  }
  std::optional<std::string>& problem() { return problem_; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> problem_;
};

}  // namespace

ViewAnswer view_answer(const respdb::Settings& settings, std::string_view page, const Parameters& parameters) {
  constexpr std::string_view assets = "static/";
  // substr stops at the end of a shorter page name, so the comparison needs no length check.
  // "static/a.css" is looked up as "a.css".
  if (page.substr(0, assets.size()) == assets) {
    const ViewAsset* asset = find_asset(page.substr(assets.size()));
    if (!asset) return {404, "", "no such file: " + std::string(view_path) + std::string(page)};
    return {200, std::string(asset->type), std::string(asset->content)};
  }
  return answer_on_snapshot(settings, [&](Database& db) { return page_answer(db, page, parameters); });
}

std::optional<std::string> export_view(const respdb::Settings& settings, const std::string& dir) {
  std::error_code error;
  // Makes dir itself as well when it is absent; directories that exist already are no error.
  std::filesystem::create_directories(std::filesystem::path(dir) / "static", error);
  if (error) return "cannot create " + dir + "/static: " + error.message();
  ExportDirectory out(dir);
  for (const ViewAsset& a : view_assets) out.write("static/" + std::string(a.name), a.content);
  const Links links(true);
  const ViewAnswer made = answer_on_snapshot(settings, [&](Database& db) {
    const std::vector<EpochRow> epochs = read_all_epochs(db);
    // Network and station codes become parts of file names, so all of them are checked before the
    // first page is written. The status 1 is no HTTP status: it only has to differ from 200, which
    // is what the end of this function tests.
    for (const EpochRow& e : epochs)
      if (!respbuild::fit_for_file_name(e.net) || !respbuild::fit_for_file_name(e.sta))
        return ViewAnswer{1, "", "the station " + e.net + "." + e.sta + " has a code that cannot name a file"};
    out.write(links.home(), networks_page(epochs, links));
    out.write_document(db, links.networks_document(), "level=network");
    // Each turn takes one run of rows with the same network: for AA, AA, BB the runs are [0, 2)
    // and [2, 3). This relies on a network's rows standing together; a network split into two runs
    // would have its page written twice, each time with part of its epochs.
    for (std::size_t i = 0; i < epochs.size();) {
      std::size_t end = i;
      while (end < epochs.size() && epochs[end].net == epochs[i].net) ++end;
      const std::string& net = epochs[i].net;
      out.write(links.network(net), network_page(net, {epochs.begin() + i, epochs.begin() + end}, links));
      out.write_document(db, links.network_document(net), Links::network_query(net));
      i = end;
    }
    for (const EpochRow& e : epochs) {
      const EpochView view = read_epoch_view(db, e);
      // Channel codes are known only once the epoch is read, so they are checked here, before any
      // of this epoch's files but after those of earlier epochs.
      for (const ChannelView& c : view.channels)
        if (!respbuild::fit_for_file_name(c.description.row.seedchan) ||
            !respbuild::fit_for_file_name(respbuild::location_code(c.description.row)))
          return ViewAnswer{1, "", "the channel " + respbuild::channel_name(e, c.description.row) +
                                       " has a code that cannot name a file"};
      out.write(links.station(e), station_page(view, links));
      out.write_document(db, links.epoch_document(e), Links::epoch_query(e));
      for (const ChannelView& c : view.channels) {
        const ChannelRow& row = c.description.row;
        // Written twice below: as plain JSON, and as a script that sets window.respdbCurves when a
        // page loads it.
        const std::string curves = respbuild::curves_json(e, row, c.response);
        out.write(links.channel(e, row), channel_page(view, c, links));
        out.write(Links::base(e, &row) + ".curves.json", curves + "\n");
        out.write(links.curves(e, row), "window.respdbCurves = " + curves + ";\n");
      }
      // Later writes would do nothing, so stopping here spares reading the remaining epochs.
      if (out.problem()) break;
    }
    return ViewAnswer{};
  });
  // A bad code or a database failure is reported ahead of a file problem; nullopt means that the
  // whole export was written.
  if (made.status != 200) return made.body;
  return out.problem();
}

}  // namespace respserve
