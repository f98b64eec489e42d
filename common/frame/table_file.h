#pragma once
// Reading a table file: whole lines, split into words, each field checked as it
// is taken. Bad input stops the run (BadInput) instead of being guessed around.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program.h"

namespace respdb {

// Where the input is bad and what was found there: the run ends with this
// report on the console and in Error.log, and exit status 1. A value that
// code reading ahead of loading keeps, to raise where loading reaches it.
class BadInput : public RunAborted {
 public:
  BadInput(const std::string& file, int line, const std::string& field, const std::string& problem);
  // The report, as the console and Error.log show it.
  const std::string& report() const { return console; }

 protected:
  explicit BadInput(std::string report) : RunAborted{exit_nothing_committed, report, report} {}
};

// The file could be opened but not read to its end (a disk or network
// failure): nothing of the run can be trusted, so it goes as bad input does.
class UnreadableFile : public BadInput {
 public:
  UnreadableFile(const std::string& file, int lines_read);
};

struct Line {
  int number = 0;
  std::string text;
};

// No table line comes near this; a longer one is not a table file's line, and
// it is refused without being held in memory whole.
constexpr std::size_t max_line_bytes = 1024 * 1024;

class TableFile {
 public:
  // Opens the file and reads its first block: a file that cannot be read at
  // all (a directory, for example) is not open. A pipe is read as the stream
  // it is. `record_keywords` are the keywords that start a record in this
  // file (none for a file without records, such as a coefficient file).
  explicit TableFile(std::string name, std::vector<std::string> record_keywords = {});
  ~TableFile();
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  // The number of the last line read (0 before the first).
  int lines_read() const { return number_; }

  // The next line, without its line end (LF, CR LF or a lone CR); a last line
  // without a line end counts as a line; a byte-order mark at the start of the
  // file is not part of the first line. nullopt at the end of the file. A line
  // that holds a NUL byte or is longer than max_line_bytes is bad input; a
  // read error throws UnreadableFile.
  std::optional<Line> next();
  // The same into `line`, whose text keeps its memory from one line to the
  // next (a loop over a long file allocates nothing per line); false at the
  // end of the file.
  bool next(Line& line);

  // The next line of a record, which the record's counts announce (a board
  // line, a stage line …). `what` names the line and `announced_by` the line
  // whose count asked for it. Bad input: the end of the file, or a line that
  // starts with one of the file's record keywords, which means that a count
  // is too high or lines are missing. Every loader reads its counted lines
  // through here, so declaring a program's record keywords once (in its
  // Program) is all it takes to have them refused in a counted place.
  Line expect(std::string_view what, int count, const Line& announced_by);

  // Called before a read that would wait for the file's writer (a pipe that
  // holds nothing yet).
  void before_waiting(std::function<void()> hook) { before_waiting_ = std::move(hook); }

 private:
  bool fill();
  bool at_line_end();
  void skip_byte_order_mark();

  std::string name_;
  std::vector<std::string> record_keywords_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_
  bool ended_ = false;
  int number_ = 0;
  std::function<void()> before_waiting_;
};

// The words of one line (separated by blanks and tabs), taken as fields. The
// words are views of the line's text, which a Fields made of a Line it is
// handed keeps, and one made of a named Line reads where it lies: that Line
// must outlive it. A loader takes a field or two from each of a great many
// lines, so a Fields allocates nothing for a line of up to
// `words_in_place` words.
class Fields {
 public:
  Fields(const TableFile& file, const Line& line);
  Fields(const TableFile& file, Line&& line);
  // The words point into the text: a Fields stays where it was made.
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  int line() const { return line_; }
  std::size_t count() const { return count_; }
  // The first word: the record keyword (empty for a line without words).
  std::string_view keyword() const { return count_ == 0 ? std::string_view() : at(0); }
  bool has(std::size_t word) const { return word < count_; }

  // Word `word` (0 is the keyword) as a UTF-8 text of at most `width` bytes.
  std::string text(std::size_t word, std::string_view field, std::size_t width) const;
  // A piece of the line that is not one word (a quoted name with blanks in
  // it), starting at byte `offset` of the line, checked as text() checks a word.
  std::string text(std::string_view piece, std::size_t offset, std::string_view field, std::size_t width) const;
  std::int32_t integer(std::size_t word, std::string_view field) const;
  float real(std::size_t word, std::string_view field) const;

  [[noreturn]] void fail(std::string_view field, std::string problem) const;
  std::string_view word(std::size_t word, std::string_view field) const;

 private:
  static constexpr std::size_t words_in_place = 16;

  void split();
  std::string_view at(std::size_t word) const {
    return word < words_in_place ? first_words_[word] : more_words_[word - words_in_place];
  }
  // Where a word starts in the line, from 0.
  std::size_t offset(std::string_view word) const { return static_cast<std::size_t>(word.data() - text_.data()); }

  const TableFile& file_;
  int line_;
  std::string kept_;  // the text of a Line handed over
  std::string_view text_;
  std::size_t count_ = 0;
  std::array<std::string_view, words_in_place> first_words_;
  std::vector<std::string_view> more_words_;
};

// The lines a record announces: the `count` lines after `announced_by`, each
// read as `what` (TableFile::expect) and handed to `each` with its fields and
// its place among them, from 1.
using AnnouncedLineHandler = std::function<void(std::int32_t place, const Line& line, const Fields& fields)>;
void read_announced(TableFile& table, std::string_view what, std::int32_t count, const Line& announced_by,
                    const AnnouncedLineHandler& each);

// The first word of a text, as the reading loop compares it with keywords.
std::string first_word(std::string_view text);

// A word as a report shows it, in double quotes: bytes that are not printable
// UTF-8 (control bytes, a stray Latin-1 letter) are written as \xHH, so that a
// report never carries them to the console or the log.
std::string quoted(std::string_view word);

}  // namespace respdb
