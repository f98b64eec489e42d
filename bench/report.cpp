/*
 * Turns benchmark figures into short texts and prints them as aligned columns with notes below.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace bench {

using respdb::text_of;

std::string grouped(double value) {
  const std::string digits = text_of("%.0f", value);
  std::string text;
  // A comma goes in where the digits left are a multiple of three; the check for a minus keeps
  // -123456 from becoming -,123,456.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// A dash where no time was measured, which also avoids dividing by zero.
std::string rate(std::size_t rows, double seconds) {
  return seconds > 0 ? grouped(static_cast<double>(rows) / seconds) : "-";
}

std::string percent(double part, double whole) { return whole > 0 ? text_of("%.1f %%", 100 * part / whole) : "-"; }

std::string mib(long kib) { return text_of("%.1f MiB", static_cast<double>(kib) / 1024); }

void Table::print() const {
  // The header, always the first row, fixes the number of columns: cells beyond it are dropped,
  // and shorter rows are fine.
  std::vector<std::size_t> width(rows_[0].size(), 0);
  for (const auto& row : rows_)
    for (std::size_t i = 0; i < row.size() && i < width.size(); ++i) width[i] = std::max(width[i], row[i].size());
  for (const auto& row : rows_) {
    std::string line = " ";
    for (std::size_t i = 0; i < row.size() && i < width.size(); ++i) {
      const std::string pad(width[i] - row[i].size(), ' ');
      line += i == 0 ? " " + row[i] + pad : "  " + pad + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
  for (const std::string& n : notes_) std::printf("  %s\n", n.c_str());
}

}  // namespace bench
