#include "table_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

#include "text.h"

namespace respdb {
namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The first word of a text, without splitting the rest.
std::string_view first_word_of(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_blank(text[end])) ++end;
  return text.substr(start, end - start);
}

// The length of the well-formed UTF-8 sequence at the start of `s` (overlong
// forms, surrogates and code points past U+10FFFF are not), 0 if there is none.
std::size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (in(b0, 0xE0, 0xEF)) {
    const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    const unsigned low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The position of the first byte that is not part of well-formed UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = utf8_sequence(s.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

std::size_t utf8_characters(std::string_view s) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < s.size(); i += std::max<std::size_t>(utf8_sequence(s.substr(i)), 1)) ++characters;
  return characters;
}

// Decimal numbers only: optional sign, digits, fraction, exponent.
bool is_decimal(std::string_view s, bool integer) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (integer) return digits > 0 && i == s.size();
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

}  // namespace

BadInput::BadInput(const std::string& file, int line, const std::string& field, const std::string& problem)
    : BadInput("\n Error [" + file + ", line " + std::to_string(line) + ", " + field + ": " + problem + "].\n\n") {}

UnreadableFile::UnreadableFile(const std::string& file, int lines_read)
    : BadInput(text_of("\n Error [File (%s) could not be read past line %d].\n\n", file.c_str(), lines_read)) {}

TableFile::TableFile(std::string name, std::vector<std::string> record_keywords)
    : name_(std::move(name)), record_keywords_(std::move(record_keywords)) {
  do fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return;
  // A coefficient file is opened for every new FIR filter: its block is not cleared first.
  buffer_ = std::make_unique_for_overwrite<char[]>(block_size);
  try {
    skip_byte_order_mark();
  } catch (const UnreadableFile&) {
    ::close(fd_);
    fd_ = -1;
  }
}

TableFile::~TableFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads the next block behind the unread bytes (there are none, or the start
// of a byte-order mark); false at the end of the file.
bool TableFile::fill() {
  if (ended_) return false;
  if (begin_ == end_) begin_ = end_ = 0;
  if (before_waiting_) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) == 0) before_waiting_();
  }
  ssize_t got;
  do got = ::read(fd_, buffer_.get() + end_, block_size - end_);
  while (got < 0 && errno == EINTR);
  if (got < 0) throw UnreadableFile(name_, number_);
  if (got == 0) ended_ = true;
  end_ += static_cast<std::size_t>(got);
  return got > 0;
}

// The mark is read in full even from a pipe that hands it over in pieces.
void TableFile::skip_byte_order_mark() {
  while (end_ - begin_ < byte_order_mark.size() &&
         byte_order_mark.starts_with(std::string_view(buffer_.get() + begin_, end_ - begin_)) && fill()) {
  }
  if (std::string_view(buffer_.get() + begin_, end_ - begin_).starts_with(byte_order_mark))
    begin_ += byte_order_mark.size();
}

// Takes the line end at the read position, if there is one: LF, CR LF, or a
// CR alone, as editors of old Macs wrote.
bool TableFile::at_line_end() {
  if (buffer_[begin_] == '\n') {
    ++begin_;
    return true;
  }
  if (buffer_[begin_] != '\r') return false;
  ++begin_;
  if (begin_ < end_ || fill()) {
    if (buffer_[begin_] == '\n') ++begin_;
  }
  return true;
}

std::optional<Line> TableFile::next() {
  Line line;
  if (!next(line)) return std::nullopt;
  return line;
}

bool TableFile::next(Line& line) {
  if (fd_ < 0 || (begin_ == end_ && !fill())) return false;
  line.number = number_ + 1;
  line.text.clear();
  // A last line without a line end counts as a line.
  while ((begin_ < end_ || fill()) && !at_line_end()) {
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    std::size_t length = 0;
    while (length < available && start[length] != '\n' && start[length] != '\r' && start[length] != '\0') ++length;
    if (line.text.size() + length > max_line_bytes)
      throw BadInput(name_, line.number, "line length",
                     text_of("longer than %zu bytes, which no table line is", max_line_bytes));
    if (length < available && start[length] == '\0')
      throw BadInput(name_, line.number, text_of("byte %zu", line.text.size() + length + 1),
                     "a NUL byte, which a text file cannot hold");
    line.text.append(start, length);
    begin_ += length;
  }
  number_ = line.number;
  return true;
}

// Called for every counted line: the words of a report are put together only
// when there is one.
Line TableFile::expect(std::string_view what, int count, const Line& announced_by) {
  const auto counted = [&] {
    return text_of("the %d %s%s that line %d announces", count, std::string(what).c_str(), count == 1 ? "" : "s",
                   announced_by.number);
  };
  std::optional<Line> line = next();
  if (!line) throw BadInput(name_, number_ + 1, std::string(what), "the file ends before " + counted());
  const std::string_view keyword = first_word_of(line->text);
  if (std::find(record_keywords_.begin(), record_keywords_.end(), keyword) != record_keywords_.end())
    throw BadInput(name_, line->number, "record keyword",
                   quoted(keyword) + " in the place of one of " + counted() +
                       " (a count is too high, or lines are missing)");
  return *std::move(line);
}

void read_announced(TableFile& table, std::string_view what, std::int32_t count, const Line& announced_by,
                    const AnnouncedLineHandler& each) {
  for (std::int32_t place = 1; place <= count; ++place) {
    const Line line = table.expect(what, count, announced_by);
    each(place, line, Fields(table, line));
  }
}

Fields::Fields(const TableFile& file, const Line& line) : file_(file), line_(line.number), text_(line.text) {
  split();
}

Fields::Fields(const TableFile& file, Line&& line)
    : file_(file), line_(line.number), kept_(std::move(line.text)), text_(kept_) {
  split();
}

void Fields::split() {
  for (std::size_t i = 0; i < text_.size();) {
    while (i < text_.size() && is_blank(text_[i])) ++i;
    const std::size_t start = i;
    while (i < text_.size() && !is_blank(text_[i])) ++i;
    if (i == start) break;
    const std::string_view word = text_.substr(start, i - start);
    if (count_ < words_in_place)
      first_words_[count_] = word;
    else
      more_words_.push_back(word);
    ++count_;
  }
}

void Fields::fail(std::string_view field, std::string problem) const {
  throw BadInput(file_.name(), line_, std::string(field), std::move(problem));
}

std::string_view Fields::word(std::size_t word, std::string_view field) const {
  if (word >= count_) fail(field, "missing");
  return at(word);
}

// Widths are those of the fields' buffers, in bytes; a letter beyond ASCII
// takes two bytes or more, which the report says when it matters.
std::string Fields::text(std::size_t word, std::string_view field, std::size_t width) const {
  const std::string_view w = this->word(word, field);
  return text(w, offset(w), field, width);
}

std::string Fields::text(std::string_view w, std::size_t offset, std::string_view field, std::size_t width) const {
  if (auto bad = first_invalid_utf8(w))
    fail(field, text_of("%s is not UTF-8 text: byte %zu of the line is not part of a UTF-8 character "
                        "(convert the file to UTF-8, for example with iconv -f LATIN1 -t UTF-8)",
                        quoted(w).c_str(), offset + *bad + 1));
  if (w.size() <= width) return std::string(w);
  const std::size_t characters = utf8_characters(w);
  if (characters == w.size())
    fail(field, quoted(w) + " is longer than " + std::to_string(width) + " characters");
  fail(field, text_of("%s is longer than %zu bytes (%zu bytes in %zu characters)", quoted(w).c_str(), width,
                      w.size(), characters));
}

// Both numbers are read by from_chars, which takes no leading '+'.
std::int32_t Fields::integer(std::size_t word, std::string_view field) const {
  const std::string_view w = this->word(word, field);
  if (!is_decimal(w, true)) fail(field, quoted(w) + " is not an integer");
  long long value = 0;
  const auto read = std::from_chars(w.data() + (w[0] == '+' ? 1 : 0), w.data() + w.size(), value);
  if (read.ec != std::errc() || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    fail(field, quoted(w) + " is out of range");
  return static_cast<std::int32_t>(value);
}

float Fields::real(std::size_t word, std::string_view field) const {
  const std::string_view w = this->word(word, field);
  if (!is_decimal(w, false)) fail(field, quoted(w) + " is not a number");
  // from_chars rounds exactly as strtof does, at a fraction of its cost (a
  // loader reads a number for nearly every row); what it does not settle (a
  // zero, a number out of range) is left to strtof and the checks below.
  float value = 0;
  const auto read = std::from_chars(w.data() + (w[0] == '+' ? 1 : 0), w.data() + w.size(), value);
  if (read.ec == std::errc() && read.ptr == w.data() + w.size() && std::isfinite(value) && value != 0.0f)
    return value;
  errno = 0;
  value = std::strtof(std::string(w).c_str(), nullptr);
  // Too large becomes infinite; too small becomes 0, which is not the number written.
  if (!std::isfinite(value) || (errno == ERANGE && value == 0.0f))
    fail(field, quoted(w) + " is out of range");
  return value;
}

std::string first_word(std::string_view text) { return std::string(first_word_of(text)); }

std::string quoted(std::string_view word) {
  std::string text(1, '"');
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t length = utf8_sequence(word.substr(i));
    const unsigned char byte = static_cast<unsigned char>(word[i]);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      text += text_of("\\x%02X", byte);
      ++i;
      continue;
    }
    text.append(word.substr(i, length));
    i += length;
  }
  text.push_back('"');
  return text;
}

}  // namespace respdb
