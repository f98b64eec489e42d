#pragma once
// The answer to a request: the station epochs and channels it selects, read
// from the one snapshot of the session, written as StationXML or as the
// service's text format down to the level asked for, chunk by chunk.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "epoch.h"
#include "request.h"
#include "stationxml.h"

namespace respserve {

using respbuild::Database;
using respbuild::DocumentSink;
using respbuild::EpochRow;

class Inventory {
 public:
  // Reads what the request selects down to the station epochs; the channels'
  // responses are read as the answer is written.
  Inventory(Database& db, const Request& request);

  bool empty() const { return networks_.empty(); }
  const char* content_type() const;

  // Writes the answer. Returns the first stored value that the document
  // cannot carry; what was handed to `sink` is then not a whole answer.
  std::optional<std::string> write(const std::string& created_utc, const DocumentSink& sink);

 private:
  struct StoredChannel {
    std::string seedchan, location, lddate;
  };
  struct SelectedEpoch {
    EpochRow epoch;
    std::string creation_date;  // the start of the station's first epoch
    std::size_t total_channels = 0, selected_channels = 0;
    std::vector<const Selection*> selections;  // those that select it
  };
  struct Network {
    std::string code;
    respbuild::Period span;
    std::size_t total_stations = 0, selected_stations = 0;
    std::vector<SelectedEpoch> epochs;
  };

  bool channel_selected(const SelectedEpoch& epoch, const std::string& seedchan, const std::string& location) const;
  std::vector<StoredChannel> read_stored_channels(const EpochRow& epoch);
  void select(const std::vector<EpochRow>& stations, const std::vector<std::string>& loaded);
  std::optional<std::string> write_xml(const std::string& created_utc, const DocumentSink& sink);
  void write_text(const DocumentSink& sink);

  Database& db_;
  const Request& request_;
  std::vector<Network> networks_;
};

}  // namespace respserve
