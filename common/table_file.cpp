#include "table_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace respdb {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string quoted(std::string_view word) {
  std::string text(1, '"');
  text.append(word).push_back('"');
  return text;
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

BadInput::BadInput(std::string file, int line, std::string field, std::string problem)
    : std::runtime_error(file + " line " + std::to_string(line) + ", " + field + ": " + problem),
      file_(std::move(file)),
      field_(std::move(field)),
      problem_(std::move(problem)),
      line_(line) {}

std::string BadInput::report() const {
  return "\n Error [" + file_ + ", line " + std::to_string(line_) + ", " + field_ + ": " + problem_ + "].\n\n";
}

TableFile::TableFile(std::string name) : name_(std::move(name)), in_(name_, std::ios::binary) {}

std::optional<Line> TableFile::next() {
  Line line;
  if (!std::getline(in_, line.text)) return std::nullopt;
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  line.number = ++number_;
  return line;
}

Line TableFile::expect(std::string_view what, int count, const Line& announced_by) {
  if (auto line = next()) return *std::move(line);
  throw BadInput(name_, number_ + 1, std::string(what),
                 "the file ends before the " + std::to_string(count) + " " + std::string(what) +
                     (count == 1 ? "" : "s") + " that line " + std::to_string(announced_by.number) +
                     " announces");
}

Fields::Fields(const TableFile& file, const Line& line)
    : file_(file), line_(line.number), words_(split_words(line.text)) {}

void Fields::fail(std::string_view field, std::string problem) const {
  throw BadInput(file_.name(), line_, std::string(field), std::move(problem));
}

const std::string& Fields::word(std::size_t word, std::string_view field) const {
  if (word >= words_.size()) fail(field, "missing");
  return words_[word];
}

std::string Fields::text(std::size_t word, std::string_view field, std::size_t width) const {
  const std::string& w = this->word(word, field);
  if (w.size() > width)
    fail(field, quoted(w) + " is longer than " + std::to_string(width) + " characters");
  return w;
}

std::int32_t Fields::integer(std::size_t word, std::string_view field) const {
  const std::string& w = this->word(word, field);
  if (!is_decimal(w, true)) fail(field, quoted(w) + " is not an integer");
  errno = 0;
  const long long value = std::strtoll(w.c_str(), nullptr, 10);
  if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    fail(field, quoted(w) + " is out of range");
  return static_cast<std::int32_t>(value);
}

float Fields::real(std::size_t word, std::string_view field) const {
  const std::string& w = this->word(word, field);
  if (!is_decimal(w, false)) fail(field, quoted(w) + " is not a number");
  errno = 0;
  const float value = std::strtof(w.c_str(), nullptr);
  // Too large becomes infinite; too small becomes 0, which is not the number written.
  if (!std::isfinite(value) || (errno == ERANGE && value == 0.0f))
    fail(field, quoted(w) + " is out of range");
  return value;
}

std::string first_word(std::string_view text) {
  auto words = split_words(text);
  return words.empty() ? std::string() : words[0];
}

}  // namespace respdb
