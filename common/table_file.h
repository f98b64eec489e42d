#pragma once
// Reading a table file: whole lines, split into words, each field checked as it
// is taken. Bad input stops the run (BadInput) instead of being guessed around.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace respdb {

// Where the input is bad and what was found there.
class BadInput : public std::runtime_error {
 public:
  BadInput(std::string file, int line, std::string field, std::string problem);
  // The report, as the console and Error.log show it.
  std::string report() const;

 private:
  std::string file_, field_, problem_;
  int line_;
};

struct Line {
  int number = 0;
  std::string text;
};

class TableFile {
 public:
  explicit TableFile(std::string name);
  bool is_open() const { return in_.is_open(); }
  const std::string& name() const { return name_; }

  // The next line, without its line end (LF or CR LF); a last line without a
  // newline counts as a line. nullopt at the end of the file.
  std::optional<Line> next();

  // The next line of a record, which the record's counts announce: the end of
  // the file here is bad input. `what` names the line ("board line") and
  // `announced_by` the line whose count asked for it.
  Line expect(std::string_view what, int count, const Line& announced_by);

 private:
  std::string name_;
  std::ifstream in_;
  int number_ = 0;
};

// The words of one line (separated by blanks and tabs), taken as fields.
class Fields {
 public:
  Fields(const TableFile& file, const Line& line);

  int line() const { return line_; }
  std::size_t count() const { return words_.size(); }
  // The first word: the record keyword (empty for a line without words).
  std::string keyword() const { return words_.empty() ? std::string() : words_[0]; }
  bool has(std::size_t word) const { return word < words_.size(); }

  // Word `word` (0 is the keyword) as a text of at most `width` characters.
  std::string text(std::size_t word, std::string_view field, std::size_t width) const;
  std::int32_t integer(std::size_t word, std::string_view field) const;
  float real(std::size_t word, std::string_view field) const;

  [[noreturn]] void fail(std::string_view field, std::string problem) const;
  const std::string& word(std::size_t word, std::string_view field) const;

 private:
  const TableFile& file_;
  int line_;
  std::vector<std::string> words_;
};

// The first word of a text, as the reading loop compares it with keywords.
std::string first_word(std::string_view text);

}  // namespace respdb
