/*
 * Turns the words of the command line into a filled Arguments or a message saying what is wrong.
 * One pass sorts options from positional words, then the combinations of options are checked, and
 * last the three positional words are validated and copied in. Each helper that returns an
 * optional string follows the same rule: an empty result means success. On a message, Arguments
 * may already be partly filled, so the caller must not use it then.
 */
#include "arguments.h"

#include <cctype>
#include <initializer_list>

#include "channel_codes.h"
#include "calendar.h"
#include "program.h"
#include "station_argument.h"
#include "text.h"

namespace respbuild {
namespace {

using respdb::text_of;

// Indexes without a bounds check, so callers test the length first. The cast is needed because
// isdigit is undefined for a negative char.
bool digits_at(const std::string& text, std::initializer_list<std::size_t> positions) {
  for (std::size_t p : positions)
    if (!std::isdigit(static_cast<unsigned char>(text[p]))) return false;
  return true;
}

// stoi throws on text without digits, so callers run digits_at over the same positions beforehand.
int number_at(const std::string& text, std::size_t position, std::size_t length) {
  return std::stoi(text.substr(position, length));
}

// The month is checked before days_in_month is asked about it. 2023/02/29 has the right form but
// fails at the end, as 29 is above 28.
bool real_date(const std::string& date) {
  if (date.size() != 10 || date[4] != '/' || date[7] != '/' || !digits_at(date, {0, 1, 2, 3, 5, 6, 8, 9}))
    return false;
  const int year = number_at(date, 0, 4), month = number_at(date, 5, 2), day = number_at(date, 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  return day <= respdb::db::days_in_month(year, month);
}

// 24:00:00 and a leap second such as 23:59:60 are both refused.
bool real_time(const std::string& time) {
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !digits_at(time, {0, 1, 3, 4, 6, 7})) return false;
  return number_at(time, 0, 2) < 24 && number_at(time, 3, 2) < 60 && number_at(time, 6, 2) < 60;
}

std::optional<std::string> read_codes(const std::string& first, Arguments& a) {
  using Fault = respdb::StationArgument::Fault;
  const respdb::StationArgument station = respdb::read_station_argument(first);
  if (station.fault == Fault::station_missing || station.fault == Fault::network_missing)
    return station.problem + " in " + first;
  if (station.fault != Fault::none) return station.problem;
  a.sta = station.sta;
  a.net = station.net;
  // An absent channel part and an empty one differ: "sta.net" leaves seedchan empty, which stands
  // for every channel, while "sta.net:" is an error.
  if (station.chan) {
    a.seedchan = *station.chan;
    if (a.seedchan.empty()) return text_of("channel code missing after the colon in %s", first.c_str());
    if (auto problem = channel_codes_problem(a.seedchan)) return problem;
  }
  return std::nullopt;
}

}  // namespace

const char* const usage_text =
    "usage: respbuild [--check] [--curves] [--output FILE | -o FILE] sta.net[:chan] YYYY/MM/DD HH:MM:SS\n"
    "       respbuild --help | --version\n";

std::optional<std::string> parse_arguments(const std::vector<std::string>& words, Arguments& a) {
  std::vector<std::string> positional;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // After "--" every word is an argument: a station code may start with '-'.
    if (options_ended) {
      positional.push_back(w);
      continue;
    }
    const respdb::CommonOption option = respdb::common_option(w);
    if (option == respdb::CommonOption::help) {
      a.help = true;
    } else if (option == respdb::CommonOption::version) {
      a.version = true;
    } else if (w == "--") {
      options_ended = true;
    } else if (w == "--check") {
      a.check = true;
    } else if (w == "--curves") {
      a.curves = true;
    } else if (w == "--output" || w == "-o") {
      // Checked before ++i steps onto the file name. The name is taken whatever it looks like, so
      // "-o -" selects standard output.
      if (i + 1 == words.size()) return text_of("%s needs a file name", w.c_str());
      a.output = words[++i];
    } else if (w.rfind("--output=", 0) == 0) {
      // 9 is the length of "--output=". An empty rest is caught after the loop.
      a.output = w.substr(9);
    } else if (w.size() > 1 && w[0] == '-') {
      return text_of("unknown option %s", w.c_str());
    } else {
      positional.push_back(w);
    }
  }
  // Help and version need no station or date, so the checks below are skipped. An unknown option
  // met in the loop has already been reported by then.
  if (a.help || a.version) return std::nullopt;
  if (a.output && a.output->empty()) return "--output needs a file name";
  if (a.check && a.output) return "--check writes no document; --output does not go with it";
  if (a.check && a.curves) return "--check writes no document; --curves does not go with it";
  if (a.curves && a.output && *a.output == "-")
    return "--curves writes a file beside the document; --output - does not go with it";
  if (positional.size() != 3) return "three arguments are needed: sta.net[:chan] YYYY/MM/DD HH:MM:SS";
  if (auto wrong = read_codes(positional[0], a)) return wrong;
  if (!real_date(positional[1])) return text_of("%s is not a date YYYY/MM/DD", positional[1].c_str());
  if (!real_time(positional[2])) return text_of("%s is not a time HH:MM:SS", positional[2].c_str());
  a.instant = positional[1] + " " + positional[2];
  return std::nullopt;
}

}  // namespace respbuild
