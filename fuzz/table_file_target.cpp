// The table-file reader and the field scanner on a file of the fuzzer's
// bytes: every line split into words, every word taken as each kind of field,
// and the lines a record's count announces read as a loader reads them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"
#include "table_file.h"

namespace {

using respdb::BadInput;
using respdb::Fields;
using respdb::Line;
using respdb::TableFile;

[[noreturn]] void fault(const Line& line, const char* what) {
  fuzz::fail("line " + std::to_string(line.number) + ": " + what);
}

// Every keyword that starts a record in some table file: a counted line may
// start with none of them.
const std::vector<std::string> record_keywords{"POLY", "DATLOG", "SENSOR", "PREAMP", "FIRFS", "GAIN", "SCODE", "STINST"};

bool separates_words(char c) { return std::string_view(" \t\v\f\r\n", 6).find(c) != std::string_view::npos; }

void check(const BadInput& bad) { fuzz::check_printable(bad.report(), "the report"); }

bool looks_numeric(std::string_view word) {
  const char c = word[0];
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// No record takes more words than this; the words after it are not scanned,
// which keeps the runs fast on long lines.
constexpr std::size_t scanned_words = 32;

// Each word as a text, an integer and a number, with what must hold between
// the answers the scanner gives.
void scan(const Fields& fields, const Line& line) {
  if (fields.keyword() != respdb::first_word(line.text)) fault(line, "keyword and first word differ");
  for (std::size_t i = 0; i < fields.count() && i < scanned_words; ++i) {
    const std::string_view word = fields.word(i, "word");
    if (word.empty()) fault(line, "an empty word");
    for (char c : word)
      if (separates_words(c) || c == '\0') fault(line, "a blank, line end or NUL inside a word");
    try {
      fields.text(i, "text", 31);
    } catch (const BadInput& bad) {
      check(bad);
    }
    // A refused field costs an exception, which the sanitizers make slow:
    // words that cannot start a number are only taken as texts.
    if (!looks_numeric(word)) continue;
    bool integer = false;
    std::int32_t whole = 0;
    try {
      whole = fields.integer(i, "integer");
      integer = true;
    } catch (const BadInput& bad) {
      check(bad);
    }
    try {
      const float real = fields.real(i, "real");
      if (integer && real != static_cast<float>(whole)) fault(line, "an integer read as another number");
    } catch (const BadInput& bad) {
      if (integer) fault(line, "an integer that is not a number");
      check(bad);
    }
  }
  if (fields.has(fields.count())) fault(line, "a word past the last");
}

// A line whose last word is a small count announces that many lines, as a
// record line announces its boards or stages.
int announced(const Fields& fields) {
  if (fields.count() < 2) return 0;
  try {
    const std::int32_t count = fields.integer(fields.count() - 1, "count");
    return count > 0 && count <= 64 ? count : 0;
  } catch (const BadInput&) {
    return 0;
  }
}

void read_record(TableFile& table, const Line& line, int depth) {
  const Fields fields(table, line);
  scan(fields, line);
  if (depth == 3) return;
  const int count = announced(fields);
  for (int i = 0; i < count; ++i) read_record(table, table.expect("counted line", count, line), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_file("input.tbl", data, size);
  TableFile table(fuzz::scratch_dir() + "/input.tbl", record_keywords);
  if (!table.is_open()) fuzz::fail("cannot open input.tbl");
  try {
    while (auto line = table.next()) read_record(table, *line, 0);
  } catch (const BadInput& bad) {
    check(bad);
  }
  return 0;
}
