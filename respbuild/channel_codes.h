#pragma once
// The channels a run is asked for: one channel code, or a comma list of codes
// in which ? stands for any one character and * for any run of characters,
// as FDSN web services take them (HH?,BH?,LH?).

#include <optional>
#include <string>
#include <string_view>

namespace respbuild {

// `code` matches `pattern`, in which ? stands for any one character and * for
// any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view code);

// Why `list` is not a list of channel codes, or none.
std::optional<std::string> channel_codes_problem(std::string_view list);

// `code` matches one of the codes of `list`; an empty list matches every code.
bool channel_codes_match(std::string_view list, std::string_view code);

// The list as a part of a file name: a comma is written as -, a wildcard as _.
std::string channel_codes_file_part(std::string_view list);

}  // namespace respbuild
