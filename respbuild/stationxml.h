#pragma once
// FDSN StationXML 1.2: one station epoch with its channels and their
// responses, written as one document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assemble.h"
#include "epoch.h"

namespace respbuild {

struct ChannelEntry {
  const ChannelDescription* description = nullptr;
  const ChannelResponse* response = nullptr;
};

struct Document {
  std::string text;
  // A stored value the schema cannot take (a latitude beyond ±90 …): the
  // document must not be written.
  std::optional<std::string> refused;
};

Document station_document(const EpochRow& epoch, const std::vector<ChannelEntry>& channels,
                          const std::string& created_utc);

// The shortest text that reads back as the same value (as a float when it was
// stored as one).
std::string number_text(const Value& value);

// Text for element content and attribute values.
std::string xml_escaped(std::string_view text);

// 1995/01/01 00:00:00 -> 1995-01-01T00:00:00Z
std::string xml_date(const std::string& date);

// The open end of an epoch: no endDate is written.
constexpr std::string_view open_end = "3000/01/01 00:00:00";

// NET.STA.LOC.CHA of a channel, the location without its blanks.
std::string channel_name(const EpochRow& epoch, const ChannelRow& channel);
std::string location_code(const ChannelRow& channel);

}  // namespace respbuild
