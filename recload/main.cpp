// recload: dataloggers with their boards and modules from datlog.tbl.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dates.h"
#include "run.h"
#include "text.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

// Each date is held twice: start_word and end_word as the file spells them, for the echo, and
// s_dat and e_dat converted, for the database and the comparison.
struct Datalogger {
  std::string type;
  std::string sn;
  std::string firm;
  std::string start_word;
  std::string end_word;
  std::string s_dat;
  std::string e_dat;
  std::int32_t nb_ndm = 0;
};

struct Board {
  std::int32_t i = 0;
  std::string msn;
  std::int32_t nb_nch = 0;
  std::vector<float> modules;  // module j's sensitivity at j - 1; read only with --replace
  // Compares all members, the module sensitivities element by element and exactly. A NaN is
  // unequal even to itself, which stored_record uses to mark a gap in the stored module numbers.
  bool operator==(const Board&) const = default;
};

// The board's number is the position the reader passes in, not a field of the line. The module
// list starts empty and is filled by read_all_boards alone.
Board read_board(std::int32_t i, const Fields& f) { return Board{i, f.text(2, "msn", 31), f.integer(3, "nb_nch"), {}}; }
float read_module(const Fields& f) { return f.real(2, "sens"); }

void echo_board(Run& run, const Board& board) {
  run.echo(text_of("\n\t Board : %s\t%d", board.msn.c_str(), board.nb_nch));
}
void echo_module(Run& run, float sens) { run.echo(text_of("\n\t Module : %f", static_cast<double>(sens))); }

// Runs inside the callback for the board line, so a board's nb_nch module lines are consumed
// before the next board line is looked for. Each row is inserted as soon as its line is read,
// under the data_id that insert_datalogger drew last.
void load_modules(Run& run, Board& board, const Line& board_line) {
  respdb::read_announced(run.table(), "module line", board.nb_nch, board_line,
                         [&](std::int32_t j, const Line&, const Fields& f) {
    float sens = read_module(f);
    run.modify(
        "insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) "
        "values (dataseq.currval ,:b0,:b1,null ,:b2,sysdate )",
        {db::bind(board.i), db::bind(j), db::bind(sens)});
    echo_module(run, sens);
  });
}

void load_boards(Run& run, const Datalogger& d, const Line& datlog_line) {
  respdb::read_announced(run.table(), "board line", d.nb_ndm, datlog_line,
                         [&](std::int32_t i, const Line& line, const Fields& f) {
    Board board = read_board(i, f);
    // The board row is written before its modules are read, so the rows go in from the outside
    // inwards: datalogger, board, module.
    run.modify(
        "insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) "
        "values (dataseq.currval ,:b0,:b1,:b2,sysdate )",
        {db::bind(board.i), db::bind(board.msn), db::bind(board.nb_nch)});
    echo_board(run, board);
    load_modules(run, board, line);
  });
}

Datalogger read_datalogger(Run& run, const Fields& f) {
  Datalogger d;
  d.type = f.text(1, "type", 31);
  d.sn = f.text(2, "sn", 31);
  d.firm = f.text(3, "firm", 31);
  // The words are read and kept first, then converted from the kept copy, so the echo can show the
  // dates as they were typed.
  d.start_word = f.text(4, "start date", respdb::date_word_width);
  d.end_word = f.text(5, "end date", respdb::date_word_width);
  d.nb_ndm = f.integer(6, "nb_ndm");
  d.s_dat = respdb::convert_date(run, f, d.start_word, "start date");
  d.e_dat = respdb::convert_date(run, f, d.end_word, "end date");
  return d;
}

void echo_datalogger(Run& run, const Datalogger& d) {
  run.echo(text_of("\n Datalogger : %s\t%s\t%s\t%s\t%s\t%d", d.type.c_str(), d.sn.c_str(), d.firm.c_str(),
                   d.start_word.c_str(), d.end_word.c_str(), d.nb_ndm));
}

// --replace: the record is read whole, compared with the stored one, and
// written under the stored datalogger's identifier.
struct Record {
  Datalogger d;
  std::vector<Board> boards;
};

// Consumes the same lines in the same nesting as load_boards and load_modules but writes nothing,
// so the comparison and the refusal can come before any change. Board i lands at index i - 1,
// which refuse_removed_modules relies on.
std::vector<Board> read_all_boards(Run& run, const Datalogger& d, const Line& datlog_line) {
  std::vector<Board> boards;
  respdb::read_announced(run.table(), "board line", d.nb_ndm, datlog_line,
                         [&](std::int32_t i, const Line& line, const Fields& f) {
    Board board = read_board(i, f);
    respdb::read_announced(run.table(), "module line", board.nb_nch, line,
                           [&](std::int32_t, const Line&, const Fields& m) { board.modules.push_back(read_module(m)); });
    boards.push_back(std::move(board));
  });
  return boards;
}

// The stored datalogger of the record's serial number and start date, or nullopt.
std::optional<Record> stored_record(Run& run, Datalogger key, std::int32_t& data_id) {
  // The copy of the key supplies the fields the select does not fetch. The search values are bound
  // from key itself, the results go into the copy.
  Record stored{key, {}};
  Datalogger& d = stored.d;
  if (run.select("select data_id ,data_type ,firmware_nb ,offdate ,nb_board into :b0,:b1,:b2,:b3,:b4  from "
                 "Datalogger where (serial_nb=:b5 and ondate=:b6)",
                 {db::bind(data_id), db::bind(d.type), db::bind(d.firm), db::bind(d.e_dat), db::bind(d.nb_ndm),
                  db::bind(key.sn), db::bind(key.s_dat)}) != db::Code::ok)
    return std::nullopt;
  // Its module list stays empty, so each copy pushed below starts without modules and the second
  // query fills them in.
  Board board;
  run.each_row("select board_nb ,serial_nb ,nb_module  from Datalogger_Board where data_id=:b0 order by board_nb",
               {db::bind(data_id)}, {db::bind(board.i), db::bind(board.msn), db::bind(board.nb_nch)},
               [&] { stored.boards.push_back(board); });
  std::int32_t board_nb = 0, module_nb = 0;
  float sens = 0;
  run.each_row(
      "select board_nb ,module_nb ,sensitivity  from Datalogger_Module where data_id=:b0 order by board_nb,module_nb",
      {db::bind(data_id)}, {db::bind(board_nb), db::bind(module_nb), db::bind(sens)}, [&] {
        // Rows arrive ordered by module number, so module j should find j - 1 entries in its
        // board. With stored modules 1 and 3, module 1 meets size 0 and is pushed as it is; module
        // 3 meets size 1, 3 is not 2, and a NaN is pushed. The record then differs from any file's
        // record and is written anew. A module row whose board has no row is passed over.
        for (Board& b : stored.boards)
          if (b.i == board_nb) b.modules.push_back(static_cast<std::size_t>(module_nb) == b.modules.size() + 1 ? sens : NAN);
      });
  return stored;
}

// The serial number and start date were the search key, so they agree already. The board lists are
// compared in order, which is why the stored boards are fetched by board_nb.
bool same(const Record& a, const Record& b) {
  return a.d.type == b.d.type && a.d.firm == b.d.firm && a.d.e_dat == b.d.e_dat && a.d.nb_ndm == b.d.nb_ndm &&
         a.boards == b.boards;
}

// Module j of board i is what a station epoch uses as channel j of its
// digitizer i: a replacement without it is refused while an epoch uses it.
void refuse_removed_modules(Run& run, const Fields& f, std::int32_t data_id, const std::vector<Board>& boards) {
  std::int32_t board_nb = 0, module_nb = 0;
  respdb::refuse_removed_parts(
      run, f, "nb_ndm", "modules",
      "select distinct d.sta ,d.net ,d.ondate ,p.digi_nb ,p.digi_channel  from Station_Datalogger d ,"
      "Station_Digitizer_PChannel p where ((((d.data_id=:b0 and p.sta=d.sta) and p.net=d.net) and "
      "p.ondate=d.ondate) and p.data_nb=d.data_nb) order by d.net,d.sta,d.ondate,p.digi_nb,p.digi_channel",
      {db::bind(data_id)}, {db::bind(board_nb), db::bind(module_nb)}, [&]() -> std::optional<std::string> {
        // Both numbers are checked to be at least 1 before they are cast to an unsigned type or
        // used as an index, and the board is checked before its module list is opened. If the
        // file's board 2 has 3 modules, board 2 module 3 is kept, while board 2 module 4 and board
        // 3 module 1 are reported.
        const bool kept = board_nb >= 1 && static_cast<std::size_t>(board_nb) <= boards.size() && module_nb >= 1 &&
                          static_cast<std::size_t>(module_nb) <= boards[board_nb - 1].modules.size();
        // An empty result means that this row names no removed part, so the query can return every
        // module in use and leave the choice to the callback.
        if (kept) return std::nullopt;
        return text_of("board %d module %d", board_nb, module_nb);
      });
}

// Writes boards and modules under an explicit data_id, so it serves a new datalogger and a
// replaced one alike. Modules are numbered from 1 in list order, matching the index j - 1 of
// Board::modules.
void write_record(Run& run, Record& r, std::int32_t& data_id) {
  for (Board& board : r.boards) {
    run.modify(
        "insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) values (:b0,:b1,:b2,:b3,sysdate )",
        {db::bind(data_id), db::bind(board.i), db::bind(board.msn), db::bind(board.nb_nch)});
    echo_board(run, board);
    std::int32_t j = 0;
    for (float& sens : board.modules) {
      ++j;
      run.modify(
          "insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) values "
          "(:b0,:b1,:b2,null ,:b3,sysdate )",
          {db::bind(data_id), db::bind(board.i), db::bind(j), db::bind(sens)});
      echo_module(run, sens);
    }
  }
}

// Gives an unchanged record the same echo, in the same order, as insert or update followed by
// write_record, without writing a row.
void echo_record(Run& run, const Record& r) {
  echo_datalogger(run, r.d);
  for (const Board& board : r.boards) {
    echo_board(run, board);
    for (float sens : board.modules) echo_module(run, sens);
  }
}

// Draws dataseq.nextval inside the insert. What follows must use currval before another datalogger
// is inserted: load_boards does so in its own inserts, replace_datalogger by a select.
void insert_datalogger(Run& run, Datalogger& d) {
  run.modify(
      "insert into Datalogger(data_id,data_type,serial_nb,firmware_nb,ondate,offdate,nb_board,word_32,word_16,lddate) "
      "values (dataseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,3210,10,sysdate )",
      {db::bind(d.type), db::bind(d.sn), db::bind(d.firm), db::bind(d.s_dat), db::bind(d.e_dat),
       db::bind(d.nb_ndm)});
  echo_datalogger(run, d);
}

void replace_datalogger(Run& run, const Fields& f, Record r) {
  // Held from before the lookup, so that two runs taking this lock cannot both find the record
  // missing and both insert it.
  run.hold_lock("Datalogger " + r.d.sn + " " + r.d.s_dat);
  std::int32_t data_id = 0;
  const std::optional<Record> stored = stored_record(run, r.d, data_id);
  if (!stored) {
    insert_datalogger(run, r.d);
    // The number was drawn inside the insert above, so it is fetched back here because
    // write_record needs it as a value.
    run.select("select dataseq.currval  into :b0  from DUAL ", {db::bind(data_id)});
    write_record(run, r, data_id);
    return run.record_status(Run::RecordStatus::new_record);
  }
  // Tested before the refusal: a record equal to the stored one removes no module, so there is
  // nothing to ask the station epochs.
  if (same(*stored, r)) {
    echo_record(run, r);
    return run.record_status(Run::RecordStatus::unchanged);
  }
  // Must precede the update and the deletes, while the stored rows are still whole.
  refuse_removed_modules(run, f, data_id, r.boards);
  run.modify(
      "update Datalogger  set data_type=:b0,firmware_nb=:b1,offdate=:b2,nb_board=:b3,lddate=sysdate  where "
      "data_id=:b4",
      {db::bind(r.d.type), db::bind(r.d.firm), db::bind(r.d.e_dat), db::bind(r.d.nb_ndm), db::bind(data_id)});
  // Modules are deleted before the boards they belong to, and both before write_record inserts the
  // new rows under the same data_id.
  run.modify("delete from Datalogger_Module  where data_id=:b0", {db::bind(data_id)});
  run.modify("delete from Datalogger_Board  where data_id=:b0", {db::bind(data_id)});
  echo_datalogger(run, r.d);
  write_record(run, r, data_id);
  run.record_status(Run::RecordStatus::replaced);
}

void load_line(Run& run, const Line& line) {
  const Fields f = run.fields(line);
  // Board and module lines are consumed while their DATLOG line is handled. A line with another
  // keyword is passed over here.
  if (f.keyword() != "DATLOG") return;
  Datalogger d = read_datalogger(run, f);
  // The argument is built before the call, so all boards and modules of the record have been read
  // when replace_datalogger takes its lock.
  if (run.replacing()) return replace_datalogger(run, f, Record{d, read_all_boards(run, d, line)});
  insert_datalogger(run, d);
  load_boards(run, d, line);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{.name = "recload",
                                .table_file = "datlog.tbl",
                                .summary = "loads dataloggers with their boards and modules",
                                .record_keywords = {"DATLOG"}};
  // load_line is passed as it stands: nothing is carried from one datalogger to the next outside
  // the database.
  return respdb::run_loader(argc, argv, program, load_line);
}
