#pragma once
// Response stages: the stage lines that follow an owning record's line (a
// filter, a filter-amplifier channel, a sensor component), written as the
// Response rows of the response sequence that respseq.currval names, with
// their detail rows.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "polynomial.h"
#include "run.h"
#include "table_file.h"

namespace respdb {

// The stage context of one owning record.
struct StageContext {
  std::int32_t respnb = 0;   // number of the last stage opened
  std::int32_t Flag_PZ = 0;  // poles and zeros written so far; 0: no pole-zero stage yet
  std::int32_t unitin = 0;
  std::int32_t unitout = 0;
  // The keyword of the line that opens the owner's response sequence, while
  // that line has not been read (a filter's DELAY line). Until then
  // respseq.currval still names another owner's sequence, so a stage line is
  // bad input.
  std::string_view awaiting;
};

// The Response row of a stage. Every kind of stage writes the same row and
// differs only in its letter, in where the identifier of its detail row comes
// from and in r_type.
class ResponseKind {
 public:
  // `resp_id`: a sequence's next value ("hpseq.nextval"), drawn for the detail
  // row written next, or empty for an identifier bound by the caller (a stored
  // polynomial or FIR filter).
  ResponseKind(char resp_type, std::string_view resp_id, char r_type);

  // Inserts the stage's row under stage.respnb with the stage's units.
  void insert(Run& run, StageContext& stage) const;
  void insert(Run& run, StageContext& stage, std::int32_t& resp_id) const;

 private:
  std::string statement_;
};

using StageHandler = std::function<void(Run&, StageContext&, const Fields&)>;

// The keywords of the lines that follow an owning record's line, each with the
// handler of its line: HP, LP, CP, CZ and PN in every program, and the
// program's own (the filter loader's INPUT, DELAY and FIR). The same table
// tells a stage line that stands where a record line belongs.
class StageKeywords {
 public:
  // PN lines define their polynomial: PN type lower upper maxerror count c1 c2 …
  StageKeywords();
  // PN lines name a polynomial that curveload stored (PN name), its id found
  // through `stored`, which outlives the table.
  explicit StageKeywords(PolynomialIds& stored);

  // A keyword of the program's own; `writes_stage` says whether its line
  // writes into the owner's response sequence.
  void add(std::string keyword, StageHandler handle, bool writes_stage);

  // Reads the `nb_line` lines after the owner's line and handles each by its
  // keyword. A line with no keyword of the table uses up its count and writes
  // nothing.
  void load(Run& run, StageContext& stage, std::int32_t nb_line, const Line& owner) const;

  // A line of this table where a record line belongs (at the top level, or in
  // the place of a component or channel line) means that a count before it is
  // short: bad input, since taking it for something else would lose it.
  void refuse_stray(const Fields& fields) const;
  // The lines a record announces that are record lines themselves (components,
  // channels), each refused when it is a line of this table.
  void read_records(TableFile& table, std::string_view what, std::int32_t count, const Line& announced_by,
                    const AnnouncedLineHandler& each) const;

 private:
  struct Entry {
    std::string keyword;
    StageHandler handle;
    bool writes_stage;
  };
  explicit StageKeywords(const StageHandler& polynomial);
  const Entry* find(std::string_view keyword) const;

  std::vector<Entry> entries_;
};

// --replace: a stored response sequence compared with another and removed
// whole. A record written again draws a new sequence for each of its owners,
// whose stages are then compared with the stored ones by what their rows
// hold, their detail rows' own identifiers aside: the sequence that is not
// kept is removed.
// A sequence of 0 stands for an owner without stages.
bool same_stages(Run& run, std::int32_t seqresp_id, std::int32_t other_seqresp_id);
// The sequence's Response rows and the detail rows they own (a stored
// polynomial or FIR filter they refer to stays).
void delete_stages(Run& run, std::int32_t seqresp_id);

}  // namespace respdb
