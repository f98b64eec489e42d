// recload: dataloggers with their boards and modules from datlog.tbl.

#include <cstdint>
#include <string>

#include "dates.h"
#include "run.h"
#include "text.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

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
};

void load_modules(Run& run, Board& board, const Line& board_line) {
  respdb::read_announced(run.table(), "module line", board.nb_nch, board_line,
                         [&](std::int32_t j, const Line&, const Fields& f) {
    float sens = f.real(2, "sens");
    run.modify(
        "insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) "
        "values (dataseq.currval ,:b0,:b1,null ,:b2,sysdate )",
        {db::bind(board.i), db::bind(j), db::bind(sens)});
    run.echo(text_of("\n\t Module : %f", static_cast<double>(sens)));
  });
}

void load_boards(Run& run, const Datalogger& d, const Line& datlog_line) {
  respdb::read_announced(run.table(), "board line", d.nb_ndm, datlog_line,
                         [&](std::int32_t i, const Line& line, const Fields& f) {
    Board board{i, f.text(2, "msn", 31), f.integer(3, "nb_nch")};
    run.modify(
        "insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) "
        "values (dataseq.currval ,:b0,:b1,:b2,sysdate )",
        {db::bind(board.i), db::bind(board.msn), db::bind(board.nb_nch)});
    run.echo(text_of("\n\t Board : %s\t%d", board.msn.c_str(), board.nb_nch));
    load_modules(run, board, line);
  });
}

void load_line(Run& run, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() != "DATLOG") return;
  Datalogger d;
  d.type = f.text(1, "type", 31);
  d.sn = f.text(2, "sn", 31);
  d.firm = f.text(3, "firm", 31);
  d.start_word = f.text(4, "start date", respdb::date_word_width);
  d.end_word = f.text(5, "end date", respdb::date_word_width);
  d.nb_ndm = f.integer(6, "nb_ndm");
  d.s_dat = respdb::convert_date(run, f, d.start_word, "start date");
  d.e_dat = respdb::convert_date(run, f, d.end_word, "end date");
  run.modify(
      "insert into Datalogger(data_id,data_type,serial_nb,firmware_nb,ondate,offdate,nb_board,word_32,word_16,lddate) "
      "values (dataseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,3210,10,sysdate )",
      {db::bind(d.type), db::bind(d.sn), db::bind(d.firm), db::bind(d.s_dat), db::bind(d.e_dat),
       db::bind(d.nb_ndm)});
  run.echo(text_of("\n Datalogger : %s\t%s\t%s\t%s\t%s\t%d", d.type.c_str(), d.sn.c_str(), d.firm.c_str(),
                   d.start_word.c_str(), d.end_word.c_str(), d.nb_ndm));
  load_boards(run, d, line);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{"recload", "datlog.tbl", "loads dataloggers with their boards and modules",
                                      {"DATLOG"}};
  return respdb::run_loader(argc, argv, program, load_line);
}
