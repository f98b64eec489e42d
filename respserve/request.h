#pragma once
// A station web service request: its parameters read from a query string (or
// the arguments an HTTP server has decoded) or from a POST body, checked
// whole before the database is asked anything.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace respserve {

enum class Level { network, station, channel, response };
enum class Format { xml, text };

// A comma list of codes with ? (one character) and * (any number), as the
// network, station, location and channel parameters give them. A word led by
// '-' excludes what it matches; "--" is the empty location code. No word at
// all matches every code.
class CodePatterns {
 public:
  // Reads `list`; returns what is wrong with it, if anything.
  std::optional<std::string> read(std::string_view list, bool location);
  bool matches(std::string_view code) const;
  bool selects_all() const { return include_.empty() && exclude_.empty(); }

 private:
  std::vector<std::string> include_, exclude_;
};

// One selection: the codes and the time window of the epochs it asks for.
// Times are in the database's form, YYYY/MM/DD HH:MM:SS.
struct Selection {
  CodePatterns network, station, location, channel;
  std::optional<std::string> starttime, endtime;
};

struct Request {
  std::vector<Selection> selections;  // one from a query string; one per line of a POST body
  std::optional<std::string> startbefore, startafter, endbefore, endafter, updatedafter;
  std::optional<double> minlatitude, maxlatitude, minlongitude, maxlongitude;
  std::optional<double> latitude, longitude, minradius, maxradius;
  Level level = Level::station;
  Format format = Format::xml;
  int nodata = 204;
};

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Splits `a=1&b=2` and decodes %XX and '+'; returns what is wrong, if anything.
std::optional<std::string> decode_query_string(std::string_view text, Parameters& parameters);

// The request of a query string's parameters, or what is wrong with it.
std::optional<std::string> read_parameters(const Parameters& parameters, Request& request);

// The request of a POST body: key=value lines, then one selection per line
// (NET STA LOC CHA START END), or what is wrong with it.
std::optional<std::string> read_post_body(std::string_view body, Request& request);

// YYYY-MM-DD[Thh:mm:ss[.ffffff]][Z] as the database writes dates; nullopt
// when the text is not such a date.
std::optional<std::string> database_time(std::string_view text);

// The detail of a parameter whose value does not read: "Bad value for NAME:
// "VALUE" (what it takes)".
std::string bad_value(std::string_view name, std::string_view value, std::string_view expected);

// Great-circle distance in degrees.
double distance_degrees(double lat1, double lon1, double lat2, double lon2);

}  // namespace respserve
