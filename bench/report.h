#pragma once
// The benchmark's output: figures as a reader takes them in, in plain tables.

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

std::string grouped(double value);                   // 1234567 → "1,234,567"
std::string rate(std::size_t rows, double seconds);  // rows per second, grouped
std::string percent(double part, double whole);      // "41.3 %"
std::string mib(long kib);                           // "12.3 MiB"

// Columns sized to their widest cell; the first left-aligned, the rest right.
class Table {
 public:
  explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // A line under the table, for what does not fit its columns.
  void note(std::string text) { notes_.push_back(std::move(text)); }
  void print() const;

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> notes_;
};

}  // namespace bench
