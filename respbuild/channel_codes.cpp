/*
 * Checks, matches and rewrites comma lists of channel codes. The check and the match both walk the
 * list through each_code, which stops as soon as its callback returns true. To each_code an empty
 * list is one empty code, so channel_codes_problem reports it, while channel_codes_match accepts
 * it before the walk starts.
 */
#include "channel_codes.h"

#include <cctype>

#include "text.h"

namespace respbuild {
namespace {

// Calls `each` with every code of the list, empty ones included.
template <typename Each>
bool each_code(std::string_view list, const Each& each) {
  for (;;) {
    const std::size_t comma = list.find(',');
    if (each(list.substr(0, comma))) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view code) {
  // Iterative, so that a pattern of many stars costs no more than a pass per
  // star: '*' remembers where to resume.
  std::size_t p = 0, c = 0, star = std::string_view::npos, resume = 0;
  while (c < code.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == code[c])) {
      ++p;
      ++c;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = c;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and the rest of the pattern is tried again: B*Z on
      // BHZ tries Z against H, fails, lets the star take H and then matches Z.
      p = star + 1;
      c = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> channel_codes_problem(std::string_view list) {
  std::optional<std::string> problem;
  each_code(list, [&](std::string_view code) {
    if (code.empty()) {
      problem = respdb::text_of("channel code missing in the list %s", std::string(list).c_str());
      return true;
    }
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    for (char c : code)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '?' && c != '*') {
        problem = respdb::text_of("channel code %s holds %c: codes are letters and digits, with the wildcards ? "
                                  "and *",
                                  std::string(code).c_str(), c);
        return true;
      }
    return false;
  });
  return problem;
}

bool channel_codes_match(std::string_view list, std::string_view code) {
  return list.empty() || each_code(list, [&](std::string_view pattern) { return wildcard_match(pattern, code); });
}

std::string channel_codes_file_part(std::string_view list) {
  std::string part(list);
  for (char& c : part)
    if (c == ',')
      c = '-';
    else if (c == '?' || c == '*')
      c = '_';
  return part;
}

}  // namespace respbuild
