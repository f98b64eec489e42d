// Reading table files: lines, record keywords, and the checks each field
// takes as it is scanned.

#include "table_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using respdb::BadInput;
using respdb::Fields;
using respdb::Line;
using respdb::TableFile;

// Gives each test a directory of its own, made before the test body and removed with all it holds
// afterwards, so files left by one test are never seen by another. Tests that only need a table to
// build Fields on pass an empty file: there the table serves for its name in the reports.
class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a string literal.
    char dir[] = "/tmp/respdb-table-XXXXXX";
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to write
    // files under an empty dir_.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A table file holding exactly these bytes.
  std::string file(const std::string& bytes) {
    const std::string path = (dir_ / "poly.tbl").string();
    // Binary mode keeps CR, LF and NUL bytes as given. The stream is a temporary: it is flushed
    // and closed at the end of this statement, before the caller opens the path. A second call in
    // the same test overwrites the same file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(TableFiles, Lines) {
  const std::string long_line = "POLY " + std::string(6000, 'x') + " 1";
  // 65535 bytes of text put the CR of the case below at offset 65535, the last byte of the first
  // 64 KiB, and its LF at offset 65536. Were the pair split there, an extra empty line would show
  // up between the two expected ones.
  const std::string block_line(64 * 1024 - 1, 'x');
  // The limit is on the text alone: this line has exactly max_line_bytes bytes before its newline
  // and is still read. LinesThatAreNotText has one byte more and expects a rejection.
  const std::string longest_line(respdb::max_line_bytes, 'y');
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "POLY a 1\nPOLY b 2\n", {"POLY a 1", "POLY b 2"}},
      {"CR LF", "POLY a 1\r\nPOLY b 2\r\n", {"POLY a 1", "POLY b 2"}},
      {"last line without newline", "POLY a 1\nPOLY b 2", {"POLY a 1", "POLY b 2"}},
      {"last line without CR LF", "POLY a 1\r\nPOLY b 2", {"POLY a 1", "POLY b 2"}},
      {"blank lines", "\nPOLY a 1\n\n \t\n", {"", "POLY a 1", "", " \t"}},
      {"longer than 5000 characters", long_line + "\nPOLY b 2\n", {long_line, "POLY b 2"}},
      {"empty file", "", {}},
      {"only a newline", "\n", {""}},
      {"lone CR", "POLY a 1\rPOLY b 2\r", {"POLY a 1", "POLY b 2"}},
      {"lone CR, last line without it", "POLY a 1\rPOLY b 2", {"POLY a 1", "POLY b 2"}},
      {"CR before CR LF", "POLY a 1\r\r\nPOLY b 2\n", {"POLY a 1", "", "POLY b 2"}},
      {"LF CR is two line ends", "POLY a 1\n\rPOLY b 2\n", {"POLY a 1", "", "POLY b 2"}},
      // A CR at the end of one block and its LF at the start of the next.
      {"CR LF across blocks", block_line + "\r\nPOLY b 2\n", {block_line, "POLY b 2"}},
      {"a line of the longest length", longest_line + "\nPOLY b 2\n", {longest_line, "POLY b 2"}},
      {"byte-order mark", "\xEF\xBB\xBFPOLY a 1\nPOLY b 2\n", {"POLY a 1", "POLY b 2"}},
      {"byte-order mark and CR LF", "\xEF\xBB\xBF\r\nPOLY b 2\r\n", {"", "POLY b 2"}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {}},
      {"a byte-order mark later is text", "POLY a 1\n\xEF\xBB\xBFPOLY b 2\n", {"POLY a 1", "\xEF\xBB\xBFPOLY b 2"}},
      {"part of a mark is text", "\xEF\xBBPOLY a 1\n", {"\xEF\xBBPOLY a 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFile table(file(c.bytes));
    ASSERT_TRUE(table.is_open());
    std::vector<std::string> read;
    while (auto line = table.next()) {
      read.push_back(line->text);
      // Line numbers start at 1 and count blank lines too, so after each push the number equals
      // how many lines have been read. Reports depend on this to point at the right line.
      EXPECT_EQ(line->number, static_cast<int>(read.size()));
    }
    EXPECT_EQ(read, c.lines);
    // The end is lasting: asking again after it gives no line once more, and does not throw.
    EXPECT_FALSE(table.next()) << "a second read past the end";
  }
}

TEST_F(TableFiles, RecordKeywordIsTheFirstWord) {
  TableFile table(file(""));
  const struct {
    const char* text;
    const char* keyword;
  } cases[] = {
      {"POLY name 2", "POLY"},  {"   \tSENSOR STS-2", "SENSOR"}, {"DATLOG\tQ330", "DATLOG"},
      {"poly name 2", "poly"},  {"#POLY name", "#POLY"},          {"", ""},
      {" \t ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(respdb::first_word(c.text), c.keyword);
    // The keyword found in the bare text and the one found through Fields must agree. Leading
    // blanks are skipped, case is kept, a # stays part of its word, and a line without words gives
    // an empty keyword instead of an error.
    EXPECT_EQ(Fields(table, Line{1, c.text}).keyword(), c.keyword);
  }
}

// Where a rejected word stands and what was found there.
void expect_report(const BadInput& bad, const std::string& file, int line, const std::string& field,
                   const std::string& found) {
  // Each part is looked for on its own, so the wording between them is free to change. The checks
  // are not fatal: one run shows every part that is missing, each with the whole report.
  const std::string report = bad.report();
  EXPECT_NE(report.find(file), std::string::npos) << report;
  EXPECT_NE(report.find("line " + std::to_string(line)), std::string::npos) << report;
  EXPECT_NE(report.find(field), std::string::npos) << report;
  EXPECT_NE(report.find(found), std::string::npos) << report;
}

// The first words of a line are kept in place and the rest elsewhere: every
// word is found, and a report names its byte in the line, whether the line
// is the caller's or handed over.
TEST_F(TableFiles, EveryWordOfALongLine) {
  TableFile table(file(""));
  std::string text = "POLY";
  // Word i is the number i, so an index that is off by one shows up as a wrong value. Odd words
  // follow one blank, even ones a tab and two blanks, which makes byte positions differ from what
  // single separators would give.
  for (int i = 1; i < 40; ++i) text += (i % 2 ? " " : "\t  ") + std::to_string(i);
  // The last word ends in a byte that opens a multi-byte UTF-8 sequence with nothing after it. It
  // is the last byte of the line, so its position, counted from 1, is text.size().
  text += " w\xE9";
  // One Fields is built from this named line, the other from a temporary copy of it. The named
  // line is declared first and so outlives the Fields built on it.
  const Line named{5, text};
  const Fields of_named(table, named);
  const Fields handed_over(table, Line{named});
  for (const Fields* fields : {&of_named, &handed_over}) {
    ASSERT_EQ(fields->count(), 41u);
    EXPECT_EQ(fields->keyword(), "POLY");
    for (int i = 1; i < 40; ++i) EXPECT_EQ(fields->integer(i, "coefficient"), i);
    // Words are numbered from 0, the keyword being word 0: with 41 words the last index is 40.
    EXPECT_FALSE(fields->has(41));
    try {
      fields->text(40, "name", 31);
      ADD_FAILURE() << "accepted";
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 5, "name", "byte " + std::to_string(text.size()) + " of the line");
    }
  }
}

TEST_F(TableFiles, TextFieldsKeepTheirWidth) {
  TableFile table(file(""));
  const struct {
    const char* word;
    std::size_t width;
    bool fits;
  } cases[] = {
      {"STS-2", 5, true}, {"STS-2x", 5, false}, {"V", 1, true}, {"VV", 1, false}, {"Q330HR", 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Blanks and tabs, one or several, separate the words.
    const Fields fields(table, Line{4, "SENSOR \t" + std::string(c.word) + "\t  1234 "});
    // The blank at the end of the line does not open a fourth, empty word.
    ASSERT_EQ(fields.count(), 3u);
    if (c.fits) {
      // The width is inclusive: the five characters of STS-2 fit in 5, the six of STS-2x do not.
      EXPECT_EQ(fields.text(1, "name", c.width), c.word);
      continue;
    }
    try {
      fields.text(1, "name", c.width);
      ADD_FAILURE() << "accepted";
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 4, "name", "\"" + std::string(c.word) + "\" is longer than " +
                                                        std::to_string(c.width) + " characters");
    }
  }
}

TEST_F(TableFiles, IntegerFields) {
  TableFile table(file(""));
  // The whole word must be an integer: 12abc and 1.5 are rejected, not cut to 12 and 1. The range
  // is tested at both 32-bit limits and one past each, and with a 20-digit number that does not
  // fit 64 bits either. The lowest value is written as a subtraction because 2147483648 is no int
  // literal to negate.
  const struct {
    const char* word;
    std::optional<std::int32_t> value;  // nullopt: rejected
    const char* problem;
  } cases[] = {
      {"0", 0, ""},
      {"42", 42, ""},
      {"+7", 7, ""},
      {"-13", -13, ""},
      {"007", 7, ""},
      {"2147483647", 2147483647, ""},
      {"-2147483648", -2147483647 - 1, ""},
      {"2147483648", std::nullopt, "is out of range"},
      {"-2147483649", std::nullopt, "is out of range"},
      {"99999999999999999999", std::nullopt, "is out of range"},
      {"1.5", std::nullopt, "is not an integer"},
      {"1e3", std::nullopt, "is not an integer"},
      {"0x10", std::nullopt, "is not an integer"},
      {"12abc", std::nullopt, "is not an integer"},
      {"-", std::nullopt, "is not an integer"},
      {"+", std::nullopt, "is not an integer"},
      {"1,000", std::nullopt, "is not an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Fields fields(table, Line{3, "BOARD " + std::string(c.word)});
    if (c.value) {
      EXPECT_EQ(fields.integer(1, "nb_nch"), *c.value);
      continue;
    }
    try {
      const std::int32_t value = fields.integer(1, "nb_nch");
      ADD_FAILURE() << "accepted as " << value;
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 3, "nb_nch", "\"" + std::string(c.word) + "\" " + c.problem);
    }
  }
}

TEST_F(TableFiles, RealFields) {
  TableFile table(file(""));
  // Only decimal notation counts: nan, inf and hexadecimal floats, which the C library's strtod
  // takes, are rejected here. The range ends at the largest finite float, 3.4028235e38. Zero is
  // judged by its digits, so 0e-999 is accepted as a true zero while 1e-50 is not.
  const struct {
    const char* word;
    std::optional<float> value;  // nullopt: rejected
    const char* problem;
  } cases[] = {
      {"1", 1.0f, ""},
      {"-2.5", -2.5f, ""},
      {"+0.25", 0.25f, ""},
      {".5", 0.5f, ""},
      {"5.", 5.0f, ""},
      {"1e3", 1000.0f, ""},
      {"1.5E-3", 1.5e-3f, ""},
      {"-4.2e+01", -42.0f, ""},
      {"6.2832", 6.2832f, ""},
      {"3.4028235e38", 3.4028235e38f, ""},
      {"0e-999", 0.0f, ""},
      {"1.5abc", std::nullopt, "is not a number"},
      {"nan", std::nullopt, "is not a number"},
      {"NaN", std::nullopt, "is not a number"},
      {"inf", std::nullopt, "is not a number"},
      {"-infinity", std::nullopt, "is not a number"},
      {"0x10", std::nullopt, "is not a number"},
      {"0x1p3", std::nullopt, "is not a number"},
      {"1e", std::nullopt, "is not a number"},
      {"1e+", std::nullopt, "is not a number"},
      {".", std::nullopt, "is not a number"},
      {"-", std::nullopt, "is not a number"},
      {"e5", std::nullopt, "is not a number"},
      {"1.2.3", std::nullopt, "is not a number"},
      {"1,5", std::nullopt, "is not a number"},
      {"1e39", std::nullopt, "is out of range"},
      {"-3.5e38", std::nullopt, "is out of range"},
      // Too small for a 32-bit float: it would be stored as 0.
      {"1e-50", std::nullopt, "is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Fields fields(table, Line{5, "MODULE 1 " + std::string(c.word)});
    if (c.value) {
      // Compared without tolerance: the word must become the very float the compiler makes of the
      // same number.
      EXPECT_EQ(fields.real(2, "sens"), *c.value);
      continue;
    }
    try {
      const float value = fields.real(2, "sens");
      ADD_FAILURE() << "accepted as " << value;
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 5, "sens", "\"" + std::string(c.word) + "\" " + c.problem);
    }
  }
}

TEST_F(TableFiles, MissingWords) {
  TableFile table(file(""));
  // The line has words 0 and 1, so index 2 is the first one past its end.
  const Fields fields(table, Line{9, "MODULE 1"});
  // The lambdas capture nothing and so convert to plain function pointers, which lets one loop run
  // all three field readers. The field name is both handed to the reader and looked for in its
  // report.
  const struct {
    const char* field;
    void (*take)(const Fields&, const char*);
  } cases[] = {
      {"msn", [](const Fields& f, const char* field) { f.text(2, field, 15); }},
      {"nb_nch", [](const Fields& f, const char* field) { f.integer(2, field); }},
      {"sens", [](const Fields& f, const char* field) { f.real(2, field); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.take(fields, c.field);
      ADD_FAILURE() << "a missing word was taken";
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 9, c.field, "missing");
    }
  }
}

// A record reads the lines its counts announce; the file may not end first,
// and none of them may start a record of the file.
TEST_F(TableFiles, AnnouncedLines) {
  const struct {
    const char* what;
    std::string bytes;
    int announced;
    std::vector<std::string> lines;  // what the record reads
    int bad_line;                    // 0: none
    const char* field;
    std::string problem;
  } cases[] = {
      {"all there", "DATLOG 2\nBOARD 1\nBOARD 2\nDATLOG 0\n", 2, {"BOARD 1", "BOARD 2"}, 0, "", ""},
      {"last without newline", "DATLOG 2\nBOARD 1\nBOARD 2", 2, {"BOARD 1", "BOARD 2"}, 0, "", ""},
      {"a blank line is a line", "DATLOG 1\n\n", 1, {""}, 0, "", ""},
      {"record keywords only as whole first words, in their case",
       "DATLOG 3\ndatlog 1\nDATLOGS 1\nBOARD DATLOG\n", 3, {"datlog 1", "DATLOGS 1", "BOARD DATLOG"}, 0, "", ""},
      {"one short", "DATLOG 3\nBOARD 1\nBOARD 2\n", 3, {"BOARD 1", "BOARD 2"}, 4, "board line",
       "the file ends before the 3 board lines that line 1 announces"},
      {"none at all", "DATLOG 1\n", 1, {}, 2, "board line", "the file ends before the 1 board line that line 1 announces"},
      {"the next record", "DATLOG 3\nBOARD 1\nDATLOG 0\nBOARD 3\n", 3, {"BOARD 1"}, 3, "record keyword",
       "\"DATLOG\" in the place of one of the 3 board lines that line 1 announces (a count is too high, or lines "
       "are missing)"},
      {"the next record, indented", "DATLOG 2\nBOARD 1\n \tDATLOG 0\n", 2, {"BOARD 1"}, 3, "record keyword",
       "\"DATLOG\" in the place of one of the 2 board lines"},
      {"another record keyword of the file", "DATLOG 1\nGAIN 1 1\n", 1, {}, 2, "record keyword",
       "\"GAIN\" in the place of one of the 1 board line that"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The keyword list tells the table which first words start a record. expect() refuses those,
    // also when the word belongs to another kind of record, as GAIN does here.
    TableFile table(file(c.bytes), {"DATLOG", "GAIN"});
    const std::optional<Line> record = table.next();
    ASSERT_TRUE(record);
    std::vector<std::string> read;
    try {
      // The lines are collected outside the try block, so those read before a rejection are kept
      // and compared below as well. The record line is passed along because the report names its
      // number.
      for (int i = 0; i < c.announced; ++i) read.push_back(table.expect("board line", c.announced, *record).text);
      EXPECT_EQ(c.bad_line, 0) << "the record read a line that is not its own";
    } catch (const BadInput& bad) {
      EXPECT_NE(c.bad_line, 0) << bad.report();
      expect_report(bad, table.name(), c.bad_line, std::string(c.field) + ": ", c.problem);
    }
    EXPECT_EQ(read, c.lines);
  }
}

// Lines a table file cannot hold: the run stops at them, and the report shows
// where without copying what it found.
TEST_F(TableFiles, LinesThatAreNotText) {
  // Byte positions count from 1 within the line, and a byte-order mark is not counted: a NUL right
  // after the mark is byte 1. The s suffix makes std::string literals, which keep their NULs; a
  // plain literal would be cut at the first one.
  const struct {
    const char* what;
    std::string bytes;
    int line;
    const char* field;
    const char* problem;
  } cases[] = {
      {"NUL in a record line", "POLY a 1\nPOLY\0 b 2\n"s, 2, "byte 5", "a NUL byte"},
      {"NUL in a comment", "# a\0b\nPOLY a 1\n"s, 1, "byte 4", "a NUL byte"},
      {"NUL after a byte-order mark", "\xEF\xBB\xBF\0\n"s, 1, "byte 1", "a NUL byte"},
      {"NUL on a last line without newline", "POLY a 1\r\nNAME\0X"s, 2, "byte 5", "a NUL byte"},
      {"longer than 1 MiB", "POLY a 1\n" + std::string(respdb::max_line_bytes + 1, 'z') + "\nPOLY b 2\n", 2,
       "line length", "longer than 1048576 bytes"},
      {"longer than 1 MiB, without newline", "# " + std::string(3 * respdb::max_line_bytes, 'z'), 1,
       "line length", "longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFile table(file(c.bytes));
    try {
      while (table.next()) {
      }
      ADD_FAILURE() << "read to the end";
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), c.line, std::string(c.field) + ": ", c.problem);
      // The NUL is described in words only; copied into the report, it would end the text early
      // wherever that is handled as a C string.
      EXPECT_EQ(bad.report().find('\0'), std::string::npos);
    }
  }
}

// A table file is read to its end or not at all: what cannot be read is never
// taken for the end of the file.
TEST_F(TableFiles, FilesThatCannotBeRead) {
  EXPECT_FALSE(TableFile((dir_ / "missing.tbl").string()).is_open());
  // On Linux a directory can be opened for reading and fails only when it is read, so is_open()
  // has to reflect a first read and not just a successful open.
  EXPECT_FALSE(TableFile(dir_.string()).is_open()) << "a directory";
  // Its first read fails (EIO), as a failing disk's would.
  EXPECT_FALSE(TableFile("/proc/self/mem").is_open());
  EXPECT_EQ(respdb::UnreadableFile("datlog.tbl", 1234).report(),
            "\n Error [File (datlog.tbl) could not be read past line 1234].\n\n");
}

// A pipe is read as it comes, to its writer's end.
TEST_F(TableFiles, Pipe) {
  const std::string path = (dir_ / "datlog.tbl").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe blocks until its other end is opened too, so the writer needs its own thread.
  // The literal is split after the mark because D and A are hexadecimal digits and would be taken
  // into the \xBF escape.
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "DATLOG 1\r\nBOARD 1\rB"; });
  TableFile table(path);
  std::vector<std::string> read;
  while (auto line = table.next()) read.push_back(line->text);
  // The loop above ends once the writer has closed its end, so this wait is short. It cannot be
  // left out: destroying a thread that was not joined ends the program.
  writer.join();
  EXPECT_EQ(read, (std::vector<std::string>{"DATLOG 1", "BOARD 1", "B"}));
}

TEST_F(TableFiles, TextFieldsAreUtf8) {
  TableFile table(file(""));
  // The word starts at byte 9, after the eight bytes of SENSOR, a blank and a tab. The byte
  // reported is the one where the bad sequence starts, not where it breaks: ab followed by a cut
  // sequence gives 11.
  const struct {
    const char* what;
    std::string word;
    int bad_byte;  // of the line, from 1; 0: accepted
  } cases[] = {
      {"ASCII", "STS-2", 0},
      {"two-byte letters", "M\xC3\xBCller-\xC3\xA9t\xC3\xA9", 0},
      {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", 0},
      {"a Latin-1 letter", "T\xE9", 10},
      {"a lone continuation byte", "\x80x", 9},
      {"a sequence cut short", "ab\xE2\x82", 11},
      {"an overlong slash", "\xC0\xAF", 9},
      {"an overlong three-byte form", "\xE0\x80\xAF", 9},
      {"a surrogate", "\xED\xA0\x80", 9},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 9},
      {"not a lead byte", "x\xF8\x88\x80\x80\x80", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields fields(table, Line{6, "SENSOR \t" + c.word + " 1998.032.1230"});
    if (c.bad_byte == 0) {
      EXPECT_EQ(fields.text(1, "sid", 31), c.word);
      continue;
    }
    try {
      fields.text(1, "sid", 31);
      ADD_FAILURE() << "accepted";
    } catch (const BadInput& bad) {
      expect_report(bad, table.name(), 6, "sid: ", "is not UTF-8 text: byte " + std::to_string(c.bad_byte) + " of the line");
      EXPECT_NE(bad.report().find("iconv"), std::string::npos) << bad.report();
      EXPECT_EQ(bad.report().find(c.word), std::string::npos) << "the raw bytes are in the report";
    }
  }
}

// Widths count bytes, and the report says so where bytes and letters differ.
TEST_F(TableFiles, WidthsAreBytes) {
  TableFile table(file(""));
  std::string e_acute;
  // Fifteen two-byte letters make 30 bytes. One x more gives 31, which just fits; a sixteenth
  // letter gives 32 bytes in only 16 characters, which a limit on characters would let through.
  for (int i = 0; i < 15; ++i) e_acute += "\xC3\xA9";
  const Fields fits(table, Line{2, "SENSOR " + e_acute + "x"});
  EXPECT_EQ(fits.text(1, "sid", 31), e_acute + "x");
  const Fields too_long(table, Line{2, "SENSOR " + e_acute + "\xC3\xA9"});
  try {
    too_long.text(1, "sid", 31);
    ADD_FAILURE() << "32 bytes accepted in 31";
  } catch (const BadInput& bad) {
    expect_report(bad, table.name(), 2, "sid: ", "is longer than 31 bytes (32 bytes in 16 characters)");
  }
}

// Reports show the word found, with what the console should not get escaped.
TEST_F(TableFiles, ReportsEscapeWhatIsNotText) {
  TableFile table(file(""));
  // The blank ends the first value, so word 1 is the digit 4 and the byte E9, and the escape
  // sequence after it is a word of its own that the report does not show.
  const Fields fields(table, Line{3, "BOARD 4\xE9 \x1B[2J"});
  try {
    fields.integer(1, "nb_nch");
    ADD_FAILURE() << "accepted";
  } catch (const BadInput& bad) {
    expect_report(bad, table.name(), 3, "nb_nch", "\"4\\xE9\" is not an integer");
  }
  // Control characters are escaped although they are valid ASCII, since a terminal would act on
  // them; well-formed UTF-8 letters pass unchanged.
  EXPECT_EQ(respdb::quoted("\x1B[2J"), "\"\\x1B[2J\"");
  EXPECT_EQ(respdb::quoted("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\"");
}

}  // namespace
