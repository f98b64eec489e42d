/*
 * Turns a GET query string or a POST body into a Request, and holds the code matching and distance
 * tests that are later put to stations and channels. A query string passes through
 * decode_query_string and then read_parameters; a body goes line by line through read_post_body.
 * Both paths look names up in one table, store values through apply and end in check_together.
 * Checking functions return a message, and an empty optional means success; after a message the
 * request may be partly filled and must not be used.
 */
#include "request.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>

#include "channel_codes.h"
#include "calendar.h"
#include "text.h"

namespace respserve {
// The name shown is the one the client wrote. For lat=95 the message reads: Bad value for lat:
// "95" (a number from -90 to 90).
std::string bad_value(std::string_view name, std::string_view value, std::string_view expected) {
  return "Bad value for " + std::string(name) + ": \"" + std::string(value) + "\" (" + std::string(expected) + ")";
}

namespace {

using respdb::text_of;

// An empty word passes; the caller decides whether that is allowed. The cast is needed because
// isalnum is undefined for negative char values.
bool fit_for_code(std::string_view word) {
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '?' && c != '*' && c != '_') return false;
  return true;
}

// Clears good on a problem but never sets it, so several calls can share one flag that is tested
// at the end. The result means nothing once good is false. Reading 2 digits at 5 in "1995-01-01"
// gives 1.
int digits(std::string_view text, std::size_t at, std::size_t count, bool& good) {
  int value = 0;
  if (at + count > text.size()) {
    good = false;
    return 0;
  }
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) good = false;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The whole text has to be a number, and from_chars ignores the locale and takes no leading blank
// or plus sign. The isfinite test is needed because from_chars also reads "inf" and "nan".
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// What the parameters fill, by their long names.
enum class Kind { time, selection_time, codes, number, level, format, nodata, unsupported, accepted_boolean };

struct Parameter {
  std::string_view name;
  Kind kind;
  double low = 0, high = 0;  // for numbers
};

// The kind decides how apply reads the value. For numbers the two limits are themselves allowed.
const Parameter parameters[] = {
    {"starttime", Kind::selection_time},   {"endtime", Kind::selection_time},
    {"startbefore", Kind::time},           {"startafter", Kind::time},
    {"endbefore", Kind::time},             {"endafter", Kind::time},
    {"updatedafter", Kind::time},          {"network", Kind::codes},
    {"station", Kind::codes},              {"location", Kind::codes},
    {"channel", Kind::codes},              {"minlatitude", Kind::number, -90, 90},
    {"maxlatitude", Kind::number, -90, 90}, {"minlongitude", Kind::number, -180, 180},
    {"maxlongitude", Kind::number, -180, 180}, {"latitude", Kind::number, -90, 90},
    {"longitude", Kind::number, -180, 180}, {"minradius", Kind::number, 0, 180},
    {"maxradius", Kind::number, 0, 180},   {"level", Kind::level},
    {"format", Kind::format},              {"nodata", Kind::nodata},
    {"includerestricted", Kind::accepted_boolean}, {"includeavailability", Kind::unsupported},
    {"matchtimeseries", Kind::unsupported},
};

const std::map<std::string_view, std::string_view> short_names = {
    {"start", "starttime"},  {"end", "endtime"},       {"net", "network"},       {"sta", "station"},
    {"loc", "location"},     {"cha", "channel"},       {"minlat", "minlatitude"}, {"maxlat", "maxlatitude"},
    {"minlon", "minlongitude"}, {"maxlon", "maxlongitude"}, {"lat", "latitude"}, {"lon", "longitude"},
};

// Null for an unknown name. The result points into the constant table, so its name outlives the
// request text and can stand in the sets of names already seen.
const Parameter* parameter_named(std::string_view name) {
  if (auto s = short_names.find(name); s != short_names.end()) name = s->second;
  for (const Parameter& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

// A name not listed falls through to maxradius, so a new number parameter needs a line of its own
// here or it would overwrite that field. time_field and codes_field end in the same way.
std::optional<double>* number_field(Request& r, std::string_view name) {
  if (name == "minlatitude") return &r.minlatitude;
  if (name == "maxlatitude") return &r.maxlatitude;
  if (name == "minlongitude") return &r.minlongitude;
  if (name == "maxlongitude") return &r.maxlongitude;
  if (name == "latitude") return &r.latitude;
  if (name == "longitude") return &r.longitude;
  if (name == "minradius") return &r.minradius;
  return &r.maxradius;
}

// The start and end times belong to the selection, because a POST body gives them line by line;
// the other times hold for the whole request.
std::optional<std::string>* time_field(Request& r, Selection& s, std::string_view name) {
  if (name == "starttime") return &s.starttime;
  if (name == "endtime") return &s.endtime;
  if (name == "startbefore") return &r.startbefore;
  if (name == "startafter") return &r.startafter;
  if (name == "endbefore") return &r.endbefore;
  if (name == "endafter") return &r.endafter;
  return &r.updatedafter;
}

CodePatterns& codes_field(Selection& s, std::string_view name) {
  if (name == "network") return s.network;
  if (name == "station") return s.station;
  if (name == "location") return s.location;
  return s.channel;
}

// One parameter into the request (and its selection).
std::optional<std::string> apply(const Parameter& p, std::string_view given_name, std::string_view value,
                                 Request& r, Selection& s) {
  switch (p.kind) {
    case Kind::time:
    case Kind::selection_time: {
      // Times are kept in the database's own text form, so they can be compared with stored dates
      // as strings: 2001-02-03 becomes 2001/02/03 00:00:00.
      auto time = database_time(value);
      if (!time) return bad_value(given_name, value, "a time YYYY-MM-DD[Thh:mm:ss[.ffffff]] in UTC");
      *time_field(r, s, p.name) = std::move(*time);
      return std::nullopt;
    }
    case Kind::codes:
      // Only for locations may a code be empty or written as "--".
      if (auto wrong = codes_field(s, p.name).read(value, p.name == "location"))
        return bad_value(given_name, value, *wrong);
      return std::nullopt;
    case Kind::number: {
      auto n = number(value);
      if (!n || *n < p.low || *n > p.high)
        return bad_value(given_name, value, text_of("a number from %g to %g", p.low, p.high));
      *number_field(r, p.name) = *n;
      return std::nullopt;
    }
    case Kind::level: {
      static const std::pair<std::string_view, Level> levels[] = {
          {"network", Level::network}, {"station", Level::station}, {"channel", Level::channel},
          {"response", Level::response}};
      for (const auto& [word, level] : levels)
        if (value == word) {
          r.level = level;
          return std::nullopt;
        }
      return bad_value(given_name, value, "network, station, channel or response");
    }
    case Kind::format:
      if (value == "xml") r.format = Format::xml;
      else if (value == "text") r.format = Format::text;
      else return bad_value(given_name, value, "xml or text");
      return std::nullopt;
    case Kind::nodata:
      if (value == "204") r.nodata = 204;
      else if (value == "404") r.nodata = 404;
      else return bad_value(given_name, value, "204 or 404");
      return std::nullopt;
    // Checked but not stored, since both values give the same answer.
    case Kind::accepted_boolean:
      if (value != "true" && value != "false") return bad_value(given_name, value, "true or false");
      return std::nullopt;
    case Kind::unsupported:
      // false asks for what the service does anyway, so it is accepted; true gets a message of its
      // own because it is a valid value that cannot be served.
      if (value == "false") return std::nullopt;
      if (value == "true") return std::string(given_name) + "=true is not supported by this service";
      return bad_value(given_name, value, "true or false");
  }
  // The kinds above all return from their cases. A new Kind without a case would end here and be
  // accepted without effect.
  return std::nullopt;
}

// What no single parameter shows: ranges the wrong way round, a rectangle and
// a circle together, a level the format cannot carry.
std::optional<std::string> check_together(const Request& r) {
  // Equal limits pass. As the western limit may not exceed the eastern one, a range across the 180
  // degree meridian, such as 170 to -170, is refused.
  if (r.minlatitude && r.maxlatitude && *r.minlatitude > *r.maxlatitude)
    return text_of("minlatitude %g is above maxlatitude %g", *r.minlatitude, *r.maxlatitude);
  if (r.minlongitude && r.maxlongitude && *r.minlongitude > *r.maxlongitude)
    return text_of("minlongitude %g is above maxlongitude %g", *r.minlongitude, *r.maxlongitude);
  if (r.minradius && r.maxradius && *r.minradius > *r.maxradius)
    return text_of("minradius %g is above maxradius %g", *r.minradius, *r.maxradius);
  // A single parameter of either group is enough to count as a rectangle or a circle.
  const bool rectangle = r.minlatitude || r.maxlatitude || r.minlongitude || r.maxlongitude;
  const bool circle = r.latitude || r.longitude || r.minradius || r.maxradius;
  if (rectangle && circle) return std::string("a rectangle (min/max latitude and longitude) and a circle "
                                              "(latitude, longitude, radius) cannot be asked for together");
  // Catches a radius alone as well as half a centre. A centre without a radius is allowed.
  if (circle && (!r.latitude || !r.longitude))
    return std::string("a circle needs both latitude and longitude");
  if (r.level == Level::response && r.format == Format::text)
    return std::string("level=response cannot be given as format=text (use format=xml)");
  // The stored form is zero-padded from year to second, so text order is time order. Equal times
  // pass.
  for (const Selection& s : r.selections)
    if (s.starttime && s.endtime && *s.starttime > *s.endtime)
      return "starttime " + *s.starttime + " is after endtime " + *s.endtime;
  return std::nullopt;
}

// Returns -1 for a character that is not a hexadecimal digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A plus sign means a blank in a query string, so a real plus has to come as %2B. Nothing is
// returned when an escape is cut short or holds a wrong digit.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Two characters must follow the percent sign. "%41" passes and gives 4 * 16 + 1 = 65, the
      // letter A; "%4" is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The words are views into the line and are valid only as long as its text. Runs of blanks and
// tabs count as one gap, so a blank line has no words.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::string> read_selection_line(std::string_view line, std::size_t number, Request& r) {
  const std::vector<std::string_view> words = words_of(line);
  if (words.size() != 6)
    return text_of("line %zu of the POST body has %zu words; a selection is NET STA LOC CHA START END", number,
                   words.size());
  Selection s;
  static const char* const names[] = {"network", "station", "location", "channel"};
  // The names stand in the order of the first four words, and i == 2 is the location, which may be
  // "--".
  for (std::size_t i = 0; i < 4; ++i)
    if (auto wrong = codes_field(s, names[i]).read(words[i], i == 2))
      return text_of("line %zu of the POST body: bad %s \"%s\" (%s)", number, names[i],
                     std::string(words[i]).c_str(), wrong->c_str());
  for (std::size_t i : {4, 5}) {
    // A star leaves the time unset, which means no limit on that side.
    if (words[i] == "*") continue;
    auto time = database_time(words[i]);
    if (!time)
      return text_of("line %zu of the POST body: bad %s \"%s\" (a time YYYY-MM-DD[Thh:mm:ss[.ffffff]] or *)",
                     number, i == 4 ? "starttime" : "endtime", std::string(words[i]).c_str());
    (i == 4 ? s.starttime : s.endtime) = std::move(*time);
  }
  // Reached only when all six words are good, so a bad line never leaves half a selection behind.
  r.selections.push_back(std::move(s));
  return std::nullopt;
}

}  // namespace

// Replaces what was read before. "BH?,-BHZ" puts BH? among the included patterns and BHZ among the
// excluded ones.
std::optional<std::string> CodePatterns::read(std::string_view list, bool location) {
  include_.clear();
  exclude_.clear();
  std::size_t start = 0;
  // Runs at least once, so an empty list counts as one empty word: an error for most codes, but
  // the empty location code for a location. A comma at the end adds an empty word in the same way.
  for (;;) {
    const std::size_t comma = list.find(',', start);
    std::string_view word = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool excluded = false;
    // Must come before the test for a leading dash, which would otherwise read "--" as an
    // exclusion. "---" goes through that second branch and excludes the empty location.
    if (word == "--" && location) {
      word = {};
    } else if (!word.empty() && word[0] == '-') {
      excluded = true;
      word.remove_prefix(1);
      if (word == "--" && location) word = {};
    }
    if (word.empty() && !location) return std::string("an empty code in the list");
    // The length is checked after the dash of an exclusion is gone, so the 16 characters are those
    // of the code itself.
    if (word.size() > 16 || !fit_for_code(word)) return std::string("codes are letters and digits with ? and *");
    (excluded ? exclude_ : include_).push_back(respdb::upper_case(word));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}

// Exclusions win over inclusions, and a list with exclusions alone selects the rest: "-BHZ"
// matches HHZ but not BHZ. Both sides are in upper case, so case does not matter.
bool CodePatterns::matches(std::string_view code) const {
  const std::string wanted = respdb::upper_case(code);
  for (const std::string& pattern : exclude_)
    if (respbuild::wildcard_match(pattern, wanted)) return false;
  if (include_.empty()) return true;
  for (const std::string& pattern : include_)
    if (respbuild::wildcard_match(pattern, wanted)) return true;
  return false;
}

// Returns the time in the database's form, or nothing if it is not a real time.
// "2001-02-03T04:05:06.7Z" gives "2001/02/03 04:05:06".
std::optional<std::string> database_time(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // The length comes first so that positions 4 and 7 exist when they are read.
  bool good = text.size() >= 10 && text[4] == '-' && text[7] == '-';
  const int year = digits(text, 0, 4, good), month = digits(text, 5, 2, good), day = digits(text, 8, 2, good);
  int hour = 0, minute = 0, second = 0;
  if (good && text.size() > 10) {
    // After the date the time must be complete down to the seconds; "2001-02-03T04:05" is refused.
    good = text.size() >= 19 && text[10] == 'T' && text[13] == ':' && text[16] == ':';
    hour = digits(text, 11, 2, good);
    minute = digits(text, 14, 2, good);
    second = digits(text, 17, 2, good);
    if (good && text.size() > 19) {
      // Lengths 21 to 26 mean one to six digits after the point.
      good = text[19] == '.' && text.size() > 20 && text.size() <= 26;
      for (std::size_t i = 20; good && i < text.size(); ++i)
        good = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    }
  }
  // The month is checked before days_in_month is asked about it. 2001-02-29 fails here, and so
  // does a leap second written as :60.
  if (!good || year < 1 || month < 1 || month > 12 || day < 1 || day > respdb::db::days_in_month(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  // Fractions of a second are dropped: the database holds whole seconds.
  return text_of("%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// The haversine formula for the angle between two points on a sphere. From 0,0 to 0,90 h is 0.5,
// its root has an arcsine of 45 degrees, and twice that is 90. Rounding can lift h slightly above
// 1, where asin would give NaN, hence the min.
double distance_degrees(double lat1, double lon1, double lat2, double lon2) {
  const double radians = std::numbers::pi / 180;
  const double a = std::sin((lat2 - lat1) * radians / 2), b = std::sin((lon2 - lon1) * radians / 2);
  const double h = a * a + std::cos(lat1 * radians) * std::cos(lat2 * radians) * b * b;
  return 2 * std::asin(std::sqrt(std::min(1.0, h))) / radians;
}

// Appends to parameters without clearing them. The text is split before it is decoded, so an
// escaped & or = stays part of its name or value. Empty pieces, as in "a=1&&b=2", are skipped, and
// a name without = gets an empty value.
std::optional<std::string> decode_query_string(std::string_view text, Parameters& parameters) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t amp = text.find('&', start);
    const std::string_view pair = text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      auto key = percent_decoded(pair.substr(0, equals));
      auto value = percent_decoded(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (!key || !value) return "the query holds a bad %-escape: \"" + std::string(pair) + "\"";
      parameters.emplace_back(std::move(*key), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return std::nullopt;
}

// A GET query makes exactly one selection. With no parameters at all it has no limits, and the
// request keeps its defaults.
std::optional<std::string> read_parameters(const Parameters& given, Request& request) {
  request = Request{};
  Selection selection;
  std::set<std::string_view> seen;
  for (const auto& [name, value] : given) {
    const Parameter* p = parameter_named(name);
    if (!p) return "Unknown parameter: " + name;
    // The set holds long names, so net=XN&network=XY counts as given twice.
    if (!seen.insert(p->name).second) return "Parameter given twice: " + std::string(p->name);
    if (auto wrong = apply(*p, name, value, request, selection)) return wrong;
  }
  // Has to come before check_together, which looks for the start and end times in the request's
  // selections.
  request.selections.push_back(std::move(selection));
  return check_together(request);
}

std::optional<std::string> read_post_body(std::string_view body, Request& request) {
  request = Request{};
  std::set<std::string_view> seen;
  // apply needs a selection to write to, but the kinds that would write to it are refused below,
  // so it stays untouched.
  Selection unused;
  std::size_t number = 0;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    // Blank lines count too, so the number in a message is the line the client sees in the body.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (words_of(line).empty()) continue;
    const std::size_t equals = line.find('=');
    // A line without = is a selection. Neither codes nor times can contain one, so the two sorts
    // of line cannot be confused.
    if (equals == std::string_view::npos) {
      if (auto wrong = read_selection_line(line, number, request)) return wrong;
      continue;
    }
    if (!request.selections.empty())
      return text_of("line %zu of the POST body: parameters come before the selection lines", number);
    // Name and value are taken as they stand, with no percent-decoding and no trimming: "level =
    // channel" names an unknown parameter.
    const std::string name(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    const Parameter* p = parameter_named(name);
    if (!p) return text_of("line %zu of the POST body: Unknown parameter: %s", number, name.c_str());
    // These belong to one selection, and the body may hold several, so a common value has no place
    // in the request.
    if (p->kind == Kind::codes || p->kind == Kind::selection_time)
      return text_of("line %zu of the POST body: %s belongs on the selection lines", number, name.c_str());
    if (!seen.insert(p->name).second)
      return text_of("line %zu of the POST body: Parameter given twice: %s", number, std::string(p->name).c_str());
    if (auto wrong = apply(*p, name, value, request, unused))
      return text_of("line %zu of the POST body: %s", number, wrong->c_str());
  }
  // Unlike a GET query, a body must name what it selects; parameters alone are refused.
  if (request.selections.empty()) return std::string("the POST body holds no selection line (NET STA LOC CHA START END)");
  return check_together(request);
}

}  // namespace respserve
