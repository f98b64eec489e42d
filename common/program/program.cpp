/*
 * Small helpers shared by the programs: option words, notes, the version line, the file-size
 * signal and the SQL error text.
 */
#include "program.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "text.h"

#ifndef RESPDB_VERSION
#define RESPDB_VERSION "0"
#endif

namespace respdb {
namespace {

// sqlglm hands the message over in a 512-byte buffer.
constexpr std::size_t message_capacity = 511;

}  // namespace

CommonOption common_option(std::string_view word) {
  if (word == "--help" || word == "-h") return CommonOption::help;
  if (word == "--version") return CommonOption::version;
  if (word == "--dry-run") return CommonOption::dry_run;
  if (word == "--replace") return CommonOption::replace;
  return CommonOption::none;
}

void note(std::string_view line) {
  // Standard output may be buffered while standard error is not; without the flush a note could
  // appear ahead of text printed before it.
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void fail_writes_past_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

void print_version(std::string_view program) {
  std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), RESPDB_VERSION);
}

std::string sql_error_report(const db::Outcome& failure) {
  // One byte of the 512 is left for the terminating NUL, so a message of 600 bytes is cut to 511
  // and a shorter one is kept whole.
  const std::size_t length = std::min(failure.message.size(), message_capacity);
  return text_of("\nORACLE error detected:\n%.*s \n", static_cast<int>(length), failure.message.c_str());
}

}  // namespace respdb
