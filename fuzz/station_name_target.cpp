// Station names: every line of the input, as the reader gives it, cut after
// its first words as a station line is cut before its name, and the rest read
// as a station name. The cut must fall where the reader's own word split
// puts it, and a name that is read must be the quoted piece of the text it
// was read from, as the station line stores it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scratch.h"
#include "station_name.h"
#include "table_file.h"

namespace {

using respdb::BadInput;
using respdb::Fields;
using respdb::Line;

[[noreturn]] void fault(const Line& line, std::size_t words, const std::string& what) {
  fuzz::fail("line " + std::to_string(line.number) + ", after " + std::to_string(words) + " words: " + what);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool separates_words(char c) { return is_blank(c) || c == '\v' || c == '\f' || c == '\r'; }

bool only(std::string_view text, bool (*allowed)(char)) {
  for (char c : text)
    if (!allowed(c)) return false;
  return true;
}

// A station line's name is taken after its six words; a few words more and
// fewer try the cut on every kind of line.
constexpr std::size_t most_words = 8;

// The text after the first `words` words of the line: a piece of the line's
// end that starts where the reader's word `words` - 1 ends.
void check_cut(const Fields& fields, const Line& line, std::size_t words, std::string_view rest) {
  const std::string_view text = line.text;
  if (rest.empty()) {
    if (words < fields.count()) fault(line, words, "nothing after a line that has more words");
    return;
  }
  if (rest.data() < text.data() || rest.data() + rest.size() != text.data() + text.size())
    fault(line, words, "the rest is not the end of the line");
  if (words > fields.count()) fault(line, words, "a rest after a line that has fewer words");
  if (words > 0 && !separates_words(rest.front())) fault(line, words, "the cut falls inside a word");
  const std::string_view before = text.substr(0, text.size() - rest.size());
  if (respdb::first_word(rest) != (words < fields.count() ? fields.word(words, "word") : ""))
    fault(line, words, "the rest does not start with the next word");
  if (words > 0 && before.size() > 0 && separates_words(before.back()))
    fault(line, words, "the cut falls after the blanks of a word's end");
}

// The name read from `rest`: a view of it, between the opening quote (and the
// blanks after it) and the closing quote, which only blanks follow.
void check_name(const Fields& fields, const Line& line, std::size_t words, std::string_view rest) {
  const respdb::StationName name = respdb::read_station_name(rest);
  if (!name.problem.empty()) {
    if (!name.name.empty()) fault(line, words, "a name with a problem");
    fuzz::check_printable(name.problem, "the problem");
    return;
  }
  if (name.offset > rest.size() || name.name.data() != rest.data() + name.offset)
    fault(line, words, "the name is not at its offset in the rest");
  const std::size_t end = name.offset + name.name.size();
  if (end >= rest.size() || rest[end] != '"') fault(line, words, "the name does not end at a double quote");
  if (!only(rest.substr(end + 1), is_blank)) fault(line, words, "more than blanks after the closing quote");
  const std::string_view before = rest.substr(0, name.offset);
  const std::size_t open = before.find('"');
  if (open == std::string_view::npos || !only(before.substr(0, open), is_blank) ||
      !only(before.substr(open + 1), is_blank))
    fault(line, words, "more than blanks around the opening quote");
  if (!name.name.empty() && is_blank(name.name.front())) fault(line, words, "the name starts with a blank");
  // As the station line takes it: a UTF-8 text of at most 50 bytes, whose
  // report says where the name is in the line.
  try {
    fields.text(name.name, line.text.size() - rest.size() + name.offset, "staname", 50);
  } catch (const BadInput& bad) {
    fuzz::check_printable(bad.report(), "the report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_file("names.tbl", data, size);
  respdb::TableFile table(fuzz::scratch_dir() + "/names.tbl");
  if (!table.is_open()) fuzz::fail("cannot open names.tbl");
  try {
    while (auto line = table.next()) {
      const Fields fields(table, *line);
      for (std::size_t words = 0; words <= most_words; ++words) {
        const std::string_view rest = respdb::after_words(line->text, words);
        check_cut(fields, *line, words, rest);
        check_name(fields, *line, words, rest);
      }
    }
  } catch (const BadInput& bad) {
    fuzz::check_printable(bad.report(), "the report");
  }
  return 0;
}
