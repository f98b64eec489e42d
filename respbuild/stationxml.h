#pragma once
// FDSN StationXML 1.2: one station epoch with its channels and their
// responses, written as one document, chunk by chunk.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assemble.h"
#include "epoch.h"

namespace respbuild {

// Where the text of a document goes, chunk by chunk, as it is written.
using DocumentSink = std::function<void(std::string_view chunk)>;

class Writer;

// A document written as it is made: the head at once, then each channel, then
// the end. The sink sees the document whole only once finish() has returned.
class StationDocument {
 public:
  StationDocument(const EpochRow& epoch, const std::string& created_utc, DocumentSink sink);
  ~StationDocument();

  void add_channel(const ChannelDescription& description, const ChannelResponse& response);

  // Ends the document. Returns the first stored value the schema cannot take
  // (a latitude beyond ±90 …): then the document must not be kept.
  std::optional<std::string> finish();

 private:
  const EpochRow& epoch_;
  std::unique_ptr<Writer> writer_;
};

// Networks, their stations' epochs and their channels in one document, down
// to the level asked for: the station web service's answer. Written as it is
// made, as StationDocument is.
class InventoryDocument {
 public:
  InventoryDocument(const std::string& module, const std::string& created_utc, DocumentSink sink);
  ~InventoryDocument();

  void open_network(const std::string& code, const Period& span, std::size_t total_stations,
                    std::size_t selected_stations);
  void open_station(const EpochRow& epoch, const std::string& creation_date, std::size_t total_channels,
                    std::size_t selected_channels);
  // With `full_response` false the Response holds the overall sensitivity
  // alone.
  void add_channel(const EpochRow& epoch, const ChannelDescription& description, const ChannelResponse& response,
                   bool full_response);
  void close_station();
  void close_network();

  // As StationDocument::finish().
  std::optional<std::string> finish();

 private:
  std::unique_ptr<Writer> writer_;
};

// The shortest text that reads back as the same value (as a float when it was
// stored as one).
std::string number_text(const Value& value);

// Text for element content and attribute values.
std::string xml_escaped(std::string_view text);

// 1995/01/01 00:00:00 -> 1995-01-01T00:00:00Z
std::string xml_date(const std::string& date);
// 1995/01/01 00:00:00 -> 1995-01-01T00:00:00, as the service's text and
// parameters write a time
std::string iso_date(const std::string& date);

// The open end of an epoch: no endDate is written.
constexpr std::string_view open_end = "3000/01/01 00:00:00";

// NET.STA.LOC.CHA of a channel, the location without its blanks.
std::string channel_name(const EpochRow& epoch, const ChannelRow& channel);
std::string location_code(const ChannelRow& channel);

}  // namespace respbuild
