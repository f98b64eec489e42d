#include "argument_advice.h"

#include <cctype>

#include "text.h"

namespace epochrun {
namespace {

using respdb::text_of;

const char* const range_form = "a start and an end, each YYYY/MM/DD HH:MM:SS";

// `word` has the form of `form`, a digit where it has 9 and the same
// character elsewhere.
bool has_form(const std::string& word, const std::string& form) {
  if (word.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(word[i]));
    if (form[i] == '9' ? !digit : word[i] != form[i]) return false;
  }
  return true;
}

// The first of the words after the station (numbered from argument 2) that is
// not the date or the time its place calls for, in a few words; empty when
// all fit.
std::string first_misformed(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size() && i <= 4; ++i) {
    const bool date = i % 2 == 1;
    if (!has_form(arguments[i], date ? "9999/99/99" : "99:99:99"))
      return text_of("argument %zu, %s, is not a %s", i + 1, arguments[i].c_str(),
                     date ? "date YYYY/MM/DD" : "time HH:MM:SS");
  }
  return "";
}

}  // namespace

std::string advice_on_argument_count(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return "epochrun: name the station as sta.net, for example VLT1.XN (epochrun --stations lists them)";
  std::string advice = text_of("epochrun: %zu arguments; it takes the station alone, to list its epochs, "
                               "or the station with %s, to run respbuild",
                               arguments.size(), range_form);
  if (std::string misformed = first_misformed(arguments); !misformed.empty()) advice += "; " + misformed;
  return advice;
}

std::string advice_on_range(const std::vector<std::string>& arguments) {
  const std::string misformed = first_misformed(arguments);
  if (misformed.empty()) return "";
  return "epochrun: " + misformed + " (the range is " + range_form + ")";
}

}  // namespace epochrun
