#pragma once
// Where a document goes: its default name, and a file written whole or not at
// all.

#include <optional>
#include <string>

namespace respbuild {

// A code that goes into a file name: letters, digits, '_' and '-' only, so
// that no stored or typed code can make the name a path.
bool fit_for_file_name(const std::string& code);

// NET.STA.YYYYMMDDTHHMMSS.xml, or NET.STA.LOC.CHA.YYYYMMDDTHHMMSS.xml for one
// channel code (the location may be empty), `ondate` being the database date.
std::string default_file_name(const std::string& net, const std::string& sta, const std::string* location,
                              const std::string* seedchan, const std::string& ondate);

// Writes `text` to a temporary file beside `path` and renames it over `path`:
// a failure leaves any earlier file of that name as it was. Returns the
// problem, if any.
std::optional<std::string> write_whole(const std::string& path, const std::string& text);

}  // namespace respbuild
