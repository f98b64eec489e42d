// respbuild: writes a station epoch in FDSN StationXML 1.2, each recorded
// channel with its full instrument response, and reports, channel by channel,
// where the stored description does not add up. It only reads the database.

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "arguments.h"
#include "assemble.h"
#include "channel_codes.h"
#include "curves.h"
#include "database.h"
#include "db/session.h"
#include "epoch.h"
#include "epoch_checks.h"
#include "output.h"
#include "program.h"
#include "settings.h"
#include "stationxml.h"
#include "text.h"

#ifndef RESPDB_VERSION
#define RESPDB_VERSION "0"
#endif

namespace {

using namespace respbuild;
using respdb::text_of;

enum ExitStatus : int { exit_written = 0, exit_failed = 1, exit_usage = 2, exit_findings = 4 };

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// "1 channel", "3 channels".
std::string channel_count(std::size_t channels) {
  return text_of("%zu channel%s", channels, channels == 1 ? "" : "s");
}

int fail(const std::string& message) {
  say("respbuild: " + message);
  return exit_failed;
}

void print_help() {
  std::printf(
      "respbuild %s — a station epoch in FDSN StationXML 1.2 with full responses\n\n%s\n"
      "Writes NET.STA.YYYYMMDDTHHMMSS.xml in the current directory (with a channel\n"
      "code NET.STA.LOC.CHA.YYYYMMDDTHHMMSS.xml) for the epoch of the station that\n"
      "starts at the given instant, or else holds it. Findings go to standard error.\n\n"
      "  --check          make the checks only; write no document\n"
      "  --curves         write the channels' response curves beside the document,\n"
      "                   as NAME.curves.json for NAME.xml (JSON)\n"
      "  --output FILE    write FILE instead ('-': standard output)\n"
      "  --               the end of the options: a station code may start with '-'\n\n"
      "%s\n"
      "Exit status: 0 written (or --check found nothing); 1 nothing written;\n"
      "2 wrong arguments; 4 --check found something.\n",
      RESPDB_VERSION, usage_text, respdb::settings_help);
}

std::string now_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::vector<std::string> overlap_findings(const std::vector<EpochRow>& epochs, const EpochRow& epoch) {
  std::vector<std::string> lines;
  const Period& p = epoch.period;
  for (const EpochRow& other : epochs) {
    const Period& o = other.period;
    if (&other == &epoch || !(o.ondate < p.offdate && p.ondate < o.offdate)) continue;
    lines.push_back(text_of("%s.%s %s: epoch-overlap: %s to %s overlaps %s to %s", epoch.net.c_str(),
                            epoch.sta.c_str(), p.ondate.c_str(), p.ondate.c_str(), p.offdate.c_str(),
                            o.ondate.c_str(), o.offdate.c_str()));
  }
  return lines;
}

// The file the command line names for the document: the file given, or the
// default name of the epoch (and channel). A code that cannot go into a file
// name is the problem returned.
std::optional<std::string> document_path(const Arguments& a, const EpochRow& epoch,
                                         const std::vector<ChannelRow>& channels, std::string& path) {
  if (a.output) {
    path = *a.output;
    return std::nullopt;
  }
  const std::string location = channels.empty() ? "" : location_code(channels.front());
  const std::string seedchan = channel_codes_file_part(a.seedchan);
  std::vector<const std::string*> codes{&epoch.net, &epoch.sta};
  if (!a.seedchan.empty()) codes.insert(codes.end(), {&location, &seedchan});
  for (const std::string* code : codes)
    if (!fit_for_file_name(*code))
      return text_of("the code \"%s\" cannot go into a file name (letters, digits, _ and - only); "
                     "name the file with --output",
                     code->c_str());
  path = default_file_name(epoch.net, epoch.sta, a.seedchan.empty() ? nullptr : &location,
                           a.seedchan.empty() ? nullptr : &seedchan, epoch.period.ondate);
  return std::nullopt;
}

// Where the document goes as it is written: nowhere (--check, or no file name
// can be made), into its file, or, for standard output, held until the checks
// have passed, as what reached standard output cannot be taken back.
struct Destination {
  bool to_standard_output = false;
  std::string path;
  std::optional<std::string> unnamed;  // why no file name can be made
  std::optional<DocumentFile> file;
  std::string held;
  std::string curves_path;
  std::optional<DocumentFile> curves;  // with --curves, beside the document

  DocumentSink sink() {
    if (to_standard_output) return [this](std::string_view chunk) { held += chunk; };
    if (file) return [this](std::string_view chunk) { file->write(chunk); };
    return [](std::string_view) {};
  }
};

void prepare(Destination& d, const Arguments& a, const EpochRow& epoch, const std::vector<ChannelRow>& channels) {
  if (a.check) return;
  d.to_standard_output = a.output && *a.output == "-";
  if (d.to_standard_output) return;
  d.unnamed = document_path(a, epoch, channels, d.path);
  if (d.unnamed) return;
  d.file.emplace(d.path);
  if (!a.curves) return;
  d.curves_path = curves_file_name(d.path);
  d.curves.emplace(d.curves_path);
}

// Once the checks have passed: the document where the command line says.
int deliver(Destination& d, std::size_t channels) {
  if (d.to_standard_output) {
    if (std::fwrite(d.held.data(), 1, d.held.size(), stdout) != d.held.size() || std::fflush(stdout) != 0)
      return fail("cannot write the document to standard output");
    return exit_written;
  }
  if (d.unnamed) return fail(*d.unnamed);
  // The curves first: when they cannot be written, neither is the document.
  if (d.curves)
    if (auto problem = d.curves->finish()) return fail(*problem + "; nothing written");
  if (auto problem = d.file->finish()) return fail(*problem);
  say("respbuild: wrote " + d.path + " (" + channel_count(channels) + ")");
  if (d.curves) say("respbuild: wrote " + d.curves_path + " (the curves of " + channel_count(channels) + ")");
  return exit_written;
}

int generate(const Arguments& a, Database& db) {
  const std::vector<EpochRow> epochs = read_epochs(db, a.sta, a.net);
  const EpochRow* epoch = find_epoch(epochs, a.instant);
  if (!epoch) return fail(text_of("no epoch of %s.%s holds %s", a.sta.c_str(), a.net.c_str(), a.instant.c_str()));
  const std::vector<ChannelRow> channels = read_channels(db, *epoch, a.seedchan);
  if (!a.seedchan.empty() && channels.empty())
    return fail(text_of("no logical channel %s in the epoch of %s.%s that starts %s", a.seedchan.c_str(),
                        a.sta.c_str(), a.net.c_str(), epoch->period.ondate.c_str()));

  std::vector<std::string> findings = overlap_findings(epochs, *epoch);
  for (std::string& line : epoch_findings(db, *epoch)) findings.push_back(std::move(line));
  Destination destination;
  prepare(destination, a, *epoch, channels);
  // Channel by channel, so that the run holds one channel's rows and response
  // at a time, whatever the size of the epoch.
  StationDocument document(*epoch, now_utc(), destination.sink());
  std::optional<CurvesFile> curves;
  if (destination.curves)
    curves.emplace(*epoch, [&](std::string_view chunk) { destination.curves->write(chunk); });
  const StationLinks links = read_station_links(db, *epoch);
  for (const ChannelRow& channel : channels) {
    const ChannelDescription description{channel, read_chain(db, links, channel)};
    const ChannelResponse response = assemble_response(description, epoch->period);
    const std::string subject = channel_name(*epoch, channel) + " " + epoch->period.ondate;
    for (const Finding& f : response.findings) findings.push_back(subject + ": " + f.check + ": " + f.message);
    document.add_channel(description, response);
    if (curves) curves->add_channel(channel, response);
  }
  if (curves) curves->finish();
  const std::optional<std::string> refused = document.finish();
  for (const std::string& line : findings) say(line);
  if (refused) return fail(*refused + "; nothing written");
  if (a.check && findings.empty())
    say(text_of("respbuild: %s.%s %s: %s checked, nothing found", epoch->net.c_str(), epoch->sta.c_str(),
                epoch->period.ondate.c_str(), channel_count(channels.size()).c_str()));
  if (a.check) return findings.empty() ? exit_written : exit_findings;
  return deliver(destination, channels.size());
}

}  // namespace

int main(int argc, char** argv) {
  // A document past the file-size limit is reported and removed.
  respdb::fail_writes_past_size_limit();
  // Ended by a signal, the run leaves no temporary file behind.
  remove_temporary_file_on_signals();
  Arguments arguments;
  if (auto wrong = parse_arguments(std::vector<std::string>(argv + 1, argv + argc), arguments)) {
    say("respbuild: " + *wrong);
    std::fputs(usage_text, stderr);
    return exit_usage;
  }
  if (arguments.help) {
    print_help();
    return exit_written;
  }
  if (arguments.version) {
    respdb::print_version("respbuild");
    return exit_written;
  }

  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) return fail(*problem);
  db::Outcome failure;
  // The generator writes nothing: a read-only session, which loaders and
  // epochrun can share the database with.
  db::ConnectOptions read_only;
  read_only.read_only = true;
  auto session = respdb::connect_with(settings, read_only, failure);
  if (!session) {
    fail("cannot connect: " + failure.message);
    respdb::hint_at_failed_connect("respbuild", settings);
    return exit_failed;
  }

  int status = exit_failed;
  try {
    Database db(*session);
    status = generate(arguments, db);
  } catch (const DatabaseFailure& failed) {
    status = fail("database error: " + failed.message + "; nothing written");
  } catch (const std::exception& error) {
    status = fail(std::string("internal error: ") + error.what() + "; nothing written");
  }
  session->rollback();
  return status;
}
