// Reading table files: lines, record keywords, and the checks each field
// takes as it is scanned.

#include "table_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using respdb::BadInput;
using respdb::Fields;
using respdb::Line;
using respdb::TableFile;

class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/respdb-table-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A table file holding exactly these bytes.
  std::string file(const std::string& bytes) {
    const std::string path = (dir_ / "poly.tbl").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(TableFiles, Lines) {
  const std::string long_line = "POLY " + std::string(6000, 'x') + " 1";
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFile table(file(c.bytes));
    ASSERT_TRUE(table.is_open());
    std::vector<std::string> read;
    while (auto line = table.next()) {
      read.push_back(line->text);
      EXPECT_EQ(line->number, static_cast<int>(read.size()));
    }
    EXPECT_EQ(read, c.lines);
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
    EXPECT_EQ(Fields(table, Line{1, c.text}).keyword(), c.keyword);
  }
}

// Where a rejected word stands and what was found there.
void expect_report(const BadInput& bad, const std::string& file, int line, const std::string& field,
                   const std::string& found) {
  const std::string report = bad.report();
  EXPECT_NE(report.find(file), std::string::npos) << report;
  EXPECT_NE(report.find("line " + std::to_string(line)), std::string::npos) << report;
  EXPECT_NE(report.find(field), std::string::npos) << report;
  EXPECT_NE(report.find(found), std::string::npos) << report;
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
    ASSERT_EQ(fields.count(), 3u);
    if (c.fits) {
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
  const Fields fields(table, Line{9, "MODULE 1"});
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

// A record reads the lines its counts announce; the file may not end first.
TEST_F(TableFiles, AnnouncedLines) {
  const struct {
    const char* what;
    std::string bytes;
    int announced;
    std::vector<std::string> lines;  // what the record reads
    int missing_line;                // 0: none missing
  } cases[] = {
      {"all there", "DATLOG 2\nBOARD 1\nBOARD 2\nDATLOG 0\n", 2, {"BOARD 1", "BOARD 2"}, 0},
      {"last without newline", "DATLOG 2\nBOARD 1\nBOARD 2", 2, {"BOARD 1", "BOARD 2"}, 0},
      {"a blank line is a line", "DATLOG 1\n\n", 1, {""}, 0},
      {"one short", "DATLOG 3\nBOARD 1\nBOARD 2\n", 3, {"BOARD 1", "BOARD 2"}, 4},
      {"none at all", "DATLOG 1\n", 1, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFile table(file(c.bytes));
    const std::optional<Line> record = table.next();
    ASSERT_TRUE(record);
    std::vector<std::string> read;
    try {
      for (int i = 0; i < c.announced; ++i) read.push_back(table.expect("board line", c.announced, *record).text);
      EXPECT_EQ(c.missing_line, 0) << "the end of the file went unnoticed";
    } catch (const BadInput& bad) {
      EXPECT_NE(c.missing_line, 0) << bad.report();
      expect_report(bad, table.name(), c.missing_line, "board line",
                    std::to_string(c.announced) + " board line");
      EXPECT_NE(bad.report().find("line 1 announces"), std::string::npos) << bad.report();
    }
    EXPECT_EQ(read, c.lines);
  }
}

}  // namespace
