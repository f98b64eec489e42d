#pragma once
// The response curves of one channel at /respdb/1/curves?net=…&sta=…&loc=…&cha=…&time=…:
// the channel of the station epoch that holds the instant, its curves as
// respbuild --curves writes them (JSON), read from one snapshot.

#include <optional>
#include <string>
#include <string_view>

#include "database.h"
#include "request.h"
#include "settings.h"

namespace respserve {

constexpr std::string_view curves_path = "/respdb/1/curves";

struct CurvesRequest {
  std::string net, sta, location, seedchan;  // upper case; the empty location is ""
  std::string instant;                       // YYYY/MM/DD HH:MM:SS
};

// The request of the URL's parameters, or what is wrong with them.
std::optional<std::string> read_curves_parameters(const Parameters& parameters, CurvesRequest& request);

// 200 with the JSON document, or the status and what went wrong.
struct CurvesAnswer {
  int status = 200;
  std::string text;  // the document, or the detail of an error
};

// From the session `db` reads.
CurvesAnswer curves_answer(respbuild::Database& db, const CurvesRequest& request);

// On a read-only session of its own, on one snapshot.
CurvesAnswer curves_answer(const respdb::Settings& settings, const CurvesRequest& request);

}  // namespace respserve
