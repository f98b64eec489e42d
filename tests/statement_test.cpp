// Translation of every statement text the programs run, for both backends, and
// proof that each SQLite form prepares against the real schema.

#include "statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "sqlite_functions.h"
#include "schema.h"

namespace {

namespace db = respdb::db;

using db::Dialect;
using db::StatementKind;
using Kind = db::StatementKind;

// sysdate in each backend.
const std::string lite_now = "respdb_sysdate()";
// statement_timestamp() is the start of the current statement, whereas now() would stand still for
// a whole transaction. The cast to timestamp(0) takes off the time zone and rounds to whole
// seconds, so 12:00:00.6 becomes 12:00:01. The expected PostgreSQL texts below are built from this
// string, so it must match the translator's wording of sysdate character for character.
const std::string pg_now = "CAST(statement_timestamp() AS timestamp(0))";

// One statement and what its translation must be. Both dialects share kind, occurrences, inputs,
// outputs and table; the SQL text has a field for each dialect, and the parameter numbers in
// sequences hold for SQLite alone. The table fills these fields by position, so a field that is
// added or moved shifts the values in the rows below it.
struct Case {
  // The input to db::translate, with its odd spacing kept, such as the two blanks after an INTO
  // list. It also labels a failure, since the tests put it in the trace.
  std::string text;
  // The expected SQL with binds as ?1, ?2 and so on. The parameter numbers restart at 1 and do not
  // follow the digits after :b, so in a text whose INTO list takes :b0, the :b1 behind it becomes
  // ?1. It is empty for the two statements that end the work, which are also left out of the
  // preparing test.
  std::string sqlite;
  // The same statement with $1, $2 in place of ?1, ?2. The numbers of the binds agree with the
  // SQLite form, but a sequence takes no number here because it is written out as a nextval or
  // currval call.
  std::string postgresql;
  // Chosen from the shape of the text: an INTO list makes a select a select_into, a select without
  // one is a query, and inserts and updates are both modify. The preparing test relies on it to
  // decide which statements to skip and whose columns to count.
  StatementKind kind;
  // Placeholders counted as they stand in the text, INTO targets included and repeats counted
  // again; sequences and sysdate do not count. The Sensor look-up holds :b0, :b1, :b2 and :b2,
  // which makes 4 although there are three names.
  std::size_t occurrences;
  // Occurrences count from 0 while parameters count from 1. For "select id into :b0  from D_Unit
  // where name=:b1" the list is {1}: parameter 1 takes occurrence 1, because occurrence 0 is the
  // INTO target and is not sent to the database.
  std::vector<std::size_t> inputs;   // occurrence taken by parameter 1, 2 …
  // Listed in the order of the selected columns, so {0, 1} puts the first column in occurrence 0
  // and the second in occurrence 1. A plain query has an empty list even though it returns
  // columns.
  std::vector<std::size_t> outputs;  // occurrences the INTO list writes
  // What the client supplies on SQLite, as "sequence.nextval=?N".
  std::vector<std::string> sequences;
  // The table spelled as the text spells it, so both "Station" and "station" occur and the
  // comparison is case sensitive. It is kept as "DUAL" even where the translated SQL has dropped
  // the FROM clause, and with a nested select it is the outer table: "Response", not
  // "Sensor_Component".
  std::string table;
};

// Every statement text of the system, exactly as the programs hold it.
const std::vector<Case> cases = {
    // End of a run and the abort sequence.
    {"COMMIT WORK RELEASE", "", "", Kind::commit_release, 0, {}, {}, {}, ""},
    {"ROLLBACK WORK RELEASE", "", "", Kind::rollback_release, 0, {}, {}, {}, ""},

    // Date conversion.
    {"select TO_CHAR(TO_DATE(:b0,'YYYY.DDD'),'YYYY/MM/DD HH24:MI:SS') into :b1  from DUAL ",
     "select TO_CHAR(TO_DATE(?1,'YYYY.DDD'),'YYYY/MM/DD HH24:MI:SS')",
     "select TO_CHAR(oracle.to_date($1,'YYYY.DDD'),'YYYY/MM/DD HH24:MI:SS')",
     Kind::select_into, 2, {0}, {1}, {}, "DUAL"},

    // Unit identifiers.
    {"select id into :b0  from D_Unit where name='A'", "select id from D_Unit where name='A'",
     "select id from D_Unit where name='A'", Kind::select_into, 1, {}, {0}, {}, "D_Unit"},
    {"select id into :b0  from D_Unit where name='COUNTS'", "select id from D_Unit where name='COUNTS'",
     "select id from D_Unit where name='COUNTS'", Kind::select_into, 1, {}, {0}, {}, "D_Unit"},
    {"select id into :b0  from D_Unit where name='V'", "select id from D_Unit where name='V'",
     "select id from D_Unit where name='V'", Kind::select_into, 1, {}, {0}, {}, "D_Unit"},
    {"select id into :b0  from D_Unit where name=:b1", "select id from D_Unit where name=?1",
     "select id from D_Unit where name=$1", Kind::select_into, 2, {1}, {0}, {}, "D_Unit"},
    {"select uniseq.nextval  into :b0  from DUAL ", "select ?1", "select nextval('uniseq')",
     Kind::select_into, 1, {}, {0}, {"uniseq.nextval=?1"}, "DUAL"},
    {"insert into D_Unit(id,name,description) values (:b0,'A',null )",
     "insert into D_Unit(id,name,description) values (?1,'A',null )",
     "insert into D_Unit(id,name,description) values ($1,'A',null )", Kind::modify, 1, {0}, {}, {}, "D_Unit"},
    {"insert into D_Unit(id,name,description) values (:b0,'COUNTS',null )",
     "insert into D_Unit(id,name,description) values (?1,'COUNTS',null )",
     "insert into D_Unit(id,name,description) values ($1,'COUNTS',null )", Kind::modify, 1, {0}, {}, {},
     "D_Unit"},
    {"insert into D_Unit(id,name,description) values (:b0,'V',null )",
     "insert into D_Unit(id,name,description) values (?1,'V',null )",
     "insert into D_Unit(id,name,description) values ($1,'V',null )", Kind::modify, 1, {0}, {}, {}, "D_Unit"},
    {"insert into D_Unit(id,name,description) values (:b0,:b1,null )",
     "insert into D_Unit(id,name,description) values (?1,?2,null )",
     "insert into D_Unit(id,name,description) values ($1,$2,null )", Kind::modify, 2, {0, 1}, {}, {},
     "D_Unit"},

    // Response stages.
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'F',:b1,:b2,:b3,'D',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?5 ,?1,'F',?2,?3,?4,'D'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'F',$2,$3,$4,'D'," + pg_now + " )",
     Kind::modify, 4, {0, 1, 2, 3}, {}, {"respseq.currval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'F',firseq.nextval ,:b1,:b2,'D',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?4 ,?1,'F',?5 ,?2,?3,'D'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'F',nextval('firseq') ,$2,$3,'D'," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"respseq.currval=?4", "firseq.nextval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'H',hpseq.nextval ,:b1,:b2,'A',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?4 ,?1,'H',?5 ,?2,?3,'A'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'H',nextval('hpseq') ,$2,$3,'A'," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"respseq.currval=?4", "hpseq.nextval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'L',lpseq.nextval ,:b1,:b2,'A',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?4 ,?1,'L',?5 ,?2,?3,'A'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'L',nextval('lpseq') ,$2,$3,'A'," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"respseq.currval=?4", "lpseq.nextval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'P',:b1,:b2,:b3,'P',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?5 ,?1,'P',?2,?3,?4,'P'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'P',$2,$3,$4,'P'," + pg_now + " )",
     Kind::modify, 4, {0, 1, 2, 3}, {}, {"respseq.currval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'P',pnseq.nextval ,:b1,:b2,'A',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?4 ,?1,'P',?5 ,?2,?3,'A'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'P',nextval('pnseq') ,$2,$3,'A'," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"respseq.currval=?4", "pnseq.nextval=?5"}, "Response"},
    {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(respseq.currval ,:b0,'Z',pzseq.nextval ,:b1,:b2,'A',sysdate )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(?4 ,?1,'Z',?5 ,?2,?3,'A'," + lite_now + " )",
     "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
     "(currval('respseq') ,$1,'Z',nextval('pzseq') ,$2,$3,'A'," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"respseq.currval=?4", "pzseq.nextval=?5"}, "Response"},
    {"insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(hpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
     "insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(?5 ,?1,?2,?3,?4," + lite_now + " )",
     "insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(currval('hpseq') ,$1,$2,$3,$4," + pg_now + " )",
     Kind::modify, 4, {0, 1, 2, 3}, {}, {"hpseq.currval=?5"}, "Response_HP"},
    {"insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(lpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
     "insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(?5 ,?1,?2,?3,?4," + lite_now + " )",
     "insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
     "(currval('lpseq') ,$1,$2,$3,$4," + pg_now + " )",
     Kind::modify, 4, {0, 1, 2, 3}, {}, {"lpseq.currval=?5"}, "Response_LP"},
    {"insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(pzseq.currval ,:b0,'P',:b1,null ,:b2,null ,sysdate )",
     "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(?4 ,?1,'P',?2,null ,?3,null ," + lite_now + " )",
     "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(currval('pzseq') ,$1,'P',$2,null ,$3,null ," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"pzseq.currval=?4"}, "Response_PZ"},
    {"insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(pzseq.currval ,:b0,'Z',:b1,null ,:b2,null ,sysdate )",
     "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(?4 ,?1,'Z',?2,null ,?3,null ," + lite_now + " )",
     "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
     "(currval('pzseq') ,$1,'Z',$2,null ,$3,null ," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"pzseq.currval=?4"}, "Response_PZ"},
    {"insert into Response_PN(pn_id,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(pnseq.currval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
     "insert into Response_PN(pn_id,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(?6 ,?1,?2,?3,?4,?5," + lite_now + " )",
     "insert into Response_PN(pn_id,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(currval('pnseq') ,$1,$2,$3,$4,$5," + pg_now + " )",
     Kind::modify, 5, {0, 1, 2, 3, 4}, {}, {"pnseq.currval=?6"}, "Response_PN"},

    // Polynomials.
    {"insert into Response_PN(pn_id,name,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(pnseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,sysdate )",
     "insert into Response_PN(pn_id,name,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(?7 ,?1,?2,?3,?4,?5,?6," + lite_now + " )",
     "insert into Response_PN(pn_id,name,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
     "(nextval('pnseq') ,$1,$2,$3,$4,$5,$6," + pg_now + " )",
     Kind::modify, 6, {0, 1, 2, 3, 4, 5}, {}, {"pnseq.nextval=?7"}, "Response_PN"},
    {"insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (pnseq.currval ,(:b0+1),:b1)",
     "insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (?3 ,(?1+1),?2)",
     "insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (currval('pnseq') ,($1+1),$2)",
     Kind::modify, 2, {0, 1}, {}, {"pnseq.currval=?3"}, "Response_PN_Data"},
    {"select pn_id into :b0  from Response_PN where name=:b1", "select pn_id from Response_PN where name=?1",
     "select pn_id from Response_PN where name=$1", Kind::select_into, 2, {1}, {0}, {}, "Response_PN"},

    // Filter sequences and FIR filters.
    {"insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency,lddate) values "
     "(seqfilseq.nextval ,:b0,:b1,null ,null ,sysdate )",
     "insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency,lddate) values "
     "(?3 ,?1,?2,null ,null ," + lite_now + " )",
     "insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency,lddate) values "
     "(nextval('seqfilseq') ,$1,$2,null ,null ," + pg_now + " )",
     Kind::modify, 2, {0, 1}, {}, {"seqfilseq.nextval=?3"}, "Filter_Sequence"},
    {"insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values "
     "(seqfilseq.currval ,:b0,filterseq.nextval )",
     "insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (?2 ,?1,?3 )",
     "insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values "
     "(currval('seqfilseq') ,$1,nextval('filterseq') )",
     Kind::modify, 1, {0}, {}, {"seqfilseq.currval=?2", "filterseq.nextval=?3"}, "Filter_Sequence_Data"},
    {"insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,offset,delay,correction,seqresp_id,"
     "lddate) values (filterseq.currval ,:b0,:b1,:b2,:b3,:b4,:b5,:b6,respseq.nextval ,sysdate )",
     "insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,\"offset\",delay,correction,"
     "seqresp_id,lddate) values (?8 ,?1,?2,?3,?4,?5,?6,?7,?9 ," + lite_now + " )",
     "insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,\"offset\",delay,correction,"
     "seqresp_id,lddate) values (currval('filterseq') ,$1,$2,$3,$4,$5,$6,$7,nextval('respseq') ," + pg_now +
         " )",
     Kind::modify, 7, {0, 1, 2, 3, 4, 5, 6}, {}, {"filterseq.currval=?8", "respseq.nextval=?9"}, "Filter"},
    {"insert into Filter_FIR(fir_id,name,symmetry,gain,lddate) values (firseq.currval ,:b0,:b1,:b2,sysdate )",
     "insert into Filter_FIR(fir_id,name,symmetry,gain,lddate) values (?4 ,?1,?2,?3," + lite_now + " )",
     "insert into Filter_FIR(fir_id,name,symmetry,gain,lddate) values (currval('firseq') ,$1,$2,$3," + pg_now +
         " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"firseq.currval=?4"}, "Filter_FIR"},
    {"insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values "
     "(firseq.currval ,:b0,'N',:b1,null )",
     "insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values (?3 ,?1,'N',?2,null )",
     "insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values "
     "(currval('firseq') ,$1,'N',$2,null )",
     Kind::modify, 2, {0, 1}, {}, {"firseq.currval=?3"}, "Filter_FIR_Data"},
    {"select fir_id into :b0  from Filter_FIR where name=:b1", "select fir_id from Filter_FIR where name=?1",
     "select fir_id from Filter_FIR where name=$1", Kind::select_into, 2, {1}, {0}, {}, "Filter_FIR"},
    {"select seqfil_id into :b0  from Filter_Sequence where name=:b1",
     "select seqfil_id from Filter_Sequence where name=?1", "select seqfil_id from Filter_Sequence where name=$1",
     Kind::select_into, 2, {1}, {0}, {}, "Filter_Sequence"},
    {"select seqfilseq.currval  into :b0  from DUAL ", "select ?1", "select currval('seqfilseq')",
     Kind::select_into, 1, {}, {0}, {"seqfilseq.currval=?1"}, "DUAL"},
    {"update Filter_Sequence  set gain=:b0,frequency=:b1 where seqfil_id=:b2",
     "update Filter_Sequence  set gain=?1,frequency=?2 where seqfil_id=?3",
     "update Filter_Sequence  set gain=$1,frequency=$2 where seqfil_id=$3", Kind::modify, 3, {0, 1, 2}, {}, {},
     "Filter_Sequence"},

    // Filter-amplifiers.
    {"insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel,lddate) values "
     "(filampseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
     "insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel,lddate) values "
     "(?6 ,?1,?2,?3,?4,?5," + lite_now + " )",
     "insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel,lddate) values "
     "(nextval('filampseq') ,$1,$2,$3,$4,$5," + pg_now + " )",
     Kind::modify, 5, {0, 1, 2, 3, 4}, {}, {"filampseq.nextval=?6"}, "Filamp"},
    {"insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(filampseq.currval ,:b0,:b1,:b2,null ,sysdate )",
     "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(?4 ,?1,?2,?3,null ," + lite_now + " )",
     "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(currval('filampseq') ,$1,$2,$3,null ," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"filampseq.currval=?4"}, "Filamp_PChannel"},
    {"insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(filampseq.currval ,:b0,:b1,:b2,respseq.nextval ,sysdate )",
     "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(?4 ,?1,?2,?3,?5 ," + lite_now + " )",
     "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
     "(currval('filampseq') ,$1,$2,$3,nextval('respseq') ," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"filampseq.currval=?4", "respseq.nextval=?5"}, "Filamp_PChannel"},

    // Sensors.
    {"insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component,lddate) values "
     "(sensorseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
     "insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component,lddate) values "
     "(?6 ,?1,?2,?3,?4,?5," + lite_now + " )",
     "insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component,lddate) values "
     "(nextval('sensorseq') ,$1,$2,$3,$4,$5," + pg_now + " )",
     Kind::modify, 5, {0, 1, 2, 3, 4}, {}, {"sensorseq.nextval=?6"}, "Sensor"},
    {"insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
     "seqresp_id,lddate) values (sensorseq.currval ,:b0,:b1,:b2,:b3,:b4,respseq.nextval ,sysdate )",
     "insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
     "seqresp_id,lddate) values (?6 ,?1,?2,?3,?4,?5,?7 ," + lite_now + " )",
     "insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
     "seqresp_id,lddate) values (currval('sensorseq') ,$1,$2,$3,$4,$5,nextval('respseq') ," + pg_now + " )",
     Kind::modify, 5, {0, 1, 2, 3, 4}, {}, {"sensorseq.currval=?6", "respseq.nextval=?7"}, "Sensor_Component"},

    // Dataloggers.
    {"insert into Datalogger(data_id,data_type,serial_nb,firmware_nb,ondate,offdate,nb_board,word_32,word_16,"
     "lddate) values (dataseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,3210,10,sysdate )",
     "insert into Datalogger(data_id,data_type,serial_nb,firmware_nb,ondate,offdate,nb_board,word_32,word_16,"
     "lddate) values (?7 ,?1,?2,?3,?4,?5,?6,3210,10," + lite_now + " )",
     "insert into Datalogger(data_id,data_type,serial_nb,firmware_nb,ondate,offdate,nb_board,word_32,word_16,"
     "lddate) values (nextval('dataseq') ,$1,$2,$3,$4,$5,$6,3210,10," + pg_now + " )",
     Kind::modify, 6, {0, 1, 2, 3, 4, 5}, {}, {"dataseq.nextval=?7"}, "Datalogger"},
    {"insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) values "
     "(dataseq.currval ,:b0,:b1,:b2,sysdate )",
     "insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) values "
     "(?4 ,?1,?2,?3," + lite_now + " )",
     "insert into Datalogger_Board(data_id,board_nb,serial_nb,nb_module,lddate) values "
     "(currval('dataseq') ,$1,$2,$3," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"dataseq.currval=?4"}, "Datalogger_Board"},
    {"insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) values "
     "(dataseq.currval ,:b0,:b1,null ,:b2,sysdate )",
     "insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) values "
     "(?4 ,?1,?2,null ,?3," + lite_now + " )",
     "insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) values "
     "(currval('dataseq') ,$1,$2,null ,$3," + pg_now + " )",
     Kind::modify, 3, {0, 1, 2}, {}, {"dataseq.currval=?4"}, "Datalogger_Module"},

    // Station epochs and their hardware.
    {"insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,"
     "ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,null ,null ,:b10,:b11,sysdate )",
     "insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,"
     "ondate,offdate,lddate) values (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,null ,null ,?11,?12," + lite_now + " )",
     "insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,"
     "ondate,offdate,lddate) values ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,null ,null ,$11,$12," + pg_now + " )",
     Kind::modify, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}, "Station"},
    {"insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,"
     "datumver,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,null ,null ,:b9,:b10,"
     "sysdate )",
     "insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,"
     "datumver,ondate,offdate,lddate) values (?1,?2,?3,?4,?5,?6,?7,?8,?9,null ,null ,?10,?11," + lite_now +
         " )",
     "insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,"
     "datumver,ondate,offdate,lddate) values ($1,$2,$3,$4,$5,$6,$7,$8,$9,null ,null ,$10,$11," + pg_now + " )",
     Kind::modify, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}, "Station_Sensor"},
    {"insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,azimuth,dip,ondate,offdate,lddate) values "
     "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,:b10,sysdate )",
     "insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,azimuth,dip,ondate,offdate,lddate) values "
     "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11," + lite_now + " )",
     "insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,azimuth,dip,ondate,offdate,lddate) values "
     "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11," + pg_now + " )",
     Kind::modify, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}, "Station_Sensor_Component"},
    {"insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate,lddate) values "
     "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
     "insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate,lddate) values "
     "(?1,?2,?3,?4,?5,?6,?7," + lite_now + " )",
     "insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate,lddate) values "
     "($1,$2,$3,$4,$5,$6,$7," + pg_now + " )",
     Kind::modify, 7, {0, 1, 2, 3, 4, 5, 6}, {}, {}, "Station_Filamp"},
    {"insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,'D',:b4,:b5,:b6,:b7,sysdate )",
     "insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,ondate,offdate,lddate) values (?1,?2,?3,?4,'D',?5,?6,?7,?8," + lite_now + " )",
     "insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,"
     "next_hard_pchannel,ondate,offdate,lddate) values ($1,$2,$3,$4,'D',$5,$6,$7,$8," + pg_now + " )",
     Kind::modify, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, "Station_Filamp_PChannel"},
    {"insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate,"
     "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
     "insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate,"
     "lddate) values (?1,?2,?3,?4,?5,?6,?7,?8," + lite_now + " )",
     "insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate,"
     "lddate) values ($1,$2,$3,$4,$5,$6,$7,$8," + pg_now + " )",
     Kind::modify, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, "Station_Digitizer"},
    {"insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,"
     "digi_polarity,digi_channel,ondate,offdate,lddate) values "
     "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,:b10,sysdate )",
     "insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,"
     "digi_polarity,digi_channel,ondate,offdate,lddate) values "
     "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11," + lite_now + " )",
     "insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,"
     "digi_polarity,digi_channel,ondate,offdate,lddate) values "
     "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11," + pg_now + " )",
     Kind::modify, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}, "Station_Digitizer_PChannel"},
    {"insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
     "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
     "insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
     "(?1,?2,?3,?4,?5,?6,?7," + lite_now + " )",
     "insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
     "($1,$2,$3,$4,$5,$6,$7," + pg_now + " )",
     Kind::modify, 7, {0, 1, 2, 3, 4, 5, 6}, {}, {}, "Station_Datalogger"},
    {"insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
     "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
     "insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
     "lddate) values (?1,?2,?3,?4,?5,?6,?7,?8," + lite_now + " )",
     "insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
     "lddate) values ($1,$2,$3,$4,$5,$6,$7,$8," + pg_now + " )",
     Kind::modify, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, "Station_Datalogger_PChannel"},
    // :b6 stands twice (seedchan and channel) and :b7 not at all: 19 occurrences.
    {"insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,"
     "channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,"
     "unit_signal,unit_calib,block_size,ondate,offdate,remark,lddate) values "
     "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b6,'SEED','  ',null ,:b8,:b9,:b10,:b11,:b12,:b13,:b14,:b15,:b16,:b17,:b18,"
     "null ,sysdate )",
     "insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,"
     "channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,"
     "unit_signal,unit_calib,block_size,ondate,offdate,remark,lddate) values "
     "(?1,?2,?3,?4,?5,?6,?7,?8,'SEED','  ',null ,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,null ," + lite_now +
         " )",
     "insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,"
     "channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,"
     "unit_signal,unit_calib,block_size,ondate,offdate,remark,lddate) values "
     "($1,$2,$3,$4,$5,$6,$7,$8,'SEED','  ',null ,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,null ," + pg_now +
         " )",
     Kind::modify, 19, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {}, {},
     "Station_Datalogger_LChannel"},

    // Look-ups of the station loader. :b2 of the hardware look-ups stands twice.
    {"select sensor_id into :b0  from Sensor where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)",
     "select sensor_id from Sensor where ((serial_nb=?1 and ?2>=ondate) and ?3<=offdate)",
     "select sensor_id from Sensor where ((serial_nb=$1 and $2>=ondate) and $3<=offdate)", Kind::select_into,
     4, {1, 2, 3}, {0}, {}, "Sensor"},
    {"select filamp_id into :b0  from Filamp where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)",
     "select filamp_id from Filamp where ((serial_nb=?1 and ?2>=ondate) and ?3<=offdate)",
     "select filamp_id from Filamp where ((serial_nb=$1 and $2>=ondate) and $3<=offdate)", Kind::select_into,
     4, {1, 2, 3}, {0}, {}, "Filamp"},
    {"select data_id into :b0  from Datalogger where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)",
     "select data_id from Datalogger where ((serial_nb=?1 and ?2>=ondate) and ?3<=offdate)",
     "select data_id from Datalogger where ((serial_nb=$1 and $2>=ondate) and $3<=offdate)", Kind::select_into,
     4, {1, 2, 3}, {0}, {}, "Datalogger"},
    {"select sensor_id into :b0  from Station_Sensor where (((sta=:b1 and net=:b2) and ondate=:b3) and "
     "sensor_nb=:b4)",
     "select sensor_id from Station_Sensor where (((sta=?1 and net=?2) and ondate=?3) and sensor_nb=?4)",
     "select sensor_id from Station_Sensor where (((sta=$1 and net=$2) and ondate=$3) and sensor_nb=$4)",
     Kind::select_into, 5, {1, 2, 3, 4}, {0}, {}, "Station_Sensor"},
    {"select sensor_nb ,component_nb into :b0,:b1  from Station_Sensor_Component where (((((sta=:b2 and "
     "net=:b3) and ondate=:b4) and next_hard_type='D') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
     "select sensor_nb ,component_nb from Station_Sensor_Component where (((((sta=?1 and net=?2) and "
     "ondate=?3) and next_hard_type='D') and next_hard_nb=?4) and next_hard_pchannel=?5)",
     "select sensor_nb ,component_nb from Station_Sensor_Component where (((((sta=$1 and net=$2) and "
     "ondate=$3) and next_hard_type='D') and next_hard_nb=$4) and next_hard_pchannel=$5)",
     Kind::select_into, 7, {2, 3, 4, 5, 6}, {0, 1}, {}, "Station_Sensor_Component"},
    {"select sensor_nb ,component_nb into :b0,:b1  from Station_Sensor_Component where (((((sta=:b2 and "
     "net=:b3) and ondate=:b4) and next_hard_type='F') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
     "select sensor_nb ,component_nb from Station_Sensor_Component where (((((sta=?1 and net=?2) and "
     "ondate=?3) and next_hard_type='F') and next_hard_nb=?4) and next_hard_pchannel=?5)",
     "select sensor_nb ,component_nb from Station_Sensor_Component where (((((sta=$1 and net=$2) and "
     "ondate=$3) and next_hard_type='F') and next_hard_nb=$4) and next_hard_pchannel=$5)",
     Kind::select_into, 7, {2, 3, 4, 5, 6}, {0, 1}, {}, "Station_Sensor_Component"},
    {"select filamp_nb ,pchannel_nb into :b0,:b1  from Station_Filamp_PChannel where (((((sta=:b2 and "
     "net=:b3) and ondate=:b4) and next_hard_type='D') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
     "select filamp_nb ,pchannel_nb from Station_Filamp_PChannel where (((((sta=?1 and net=?2) and "
     "ondate=?3) and next_hard_type='D') and next_hard_nb=?4) and next_hard_pchannel=?5)",
     "select filamp_nb ,pchannel_nb from Station_Filamp_PChannel where (((((sta=$1 and net=$2) and "
     "ondate=$3) and next_hard_type='D') and next_hard_nb=$4) and next_hard_pchannel=$5)",
     Kind::select_into, 7, {2, 3, 4, 5, 6}, {0, 1}, {}, "Station_Filamp_PChannel"},
    {"select digi_nb ,pchannel_nb into :b0,:b1  from Station_Digitizer_PChannel where ((((sta=:b2 and "
     "net=:b3) and ondate=:b4) and data_nb=:b5) and data_pchannel=:b6)",
     "select digi_nb ,pchannel_nb from Station_Digitizer_PChannel where ((((sta=?1 and net=?2) and "
     "ondate=?3) and data_nb=?4) and data_pchannel=?5)",
     "select digi_nb ,pchannel_nb from Station_Digitizer_PChannel where ((((sta=$1 and net=$2) and "
     "ondate=$3) and data_nb=$4) and data_pchannel=$5)",
     Kind::select_into, 7, {2, 3, 4, 5, 6}, {0, 1}, {}, "Station_Digitizer_PChannel"},
    {"select distinct unit_in into :b0  from Response where seqresp_id=(select seqresp_id  from "
     "Sensor_Component where (sensor_id=:b1 and component_nb=:b2))",
     "select distinct unit_in from Response where seqresp_id=(select seqresp_id  from Sensor_Component where "
     "(sensor_id=?1 and component_nb=?2))",
     "select distinct unit_in from Response where seqresp_id=(select seqresp_id  from Sensor_Component where "
     "(sensor_id=$1 and component_nb=$2))",
     Kind::select_into, 3, {1, 2}, {0}, {}, "Response"},
    {"select id into :b0  from D_Format where name like :b1", "select id from D_Format where name like ?1",
     "select id from D_Format where name like $1 escape ''", Kind::select_into, 2, {1}, {0}, {}, "D_Format"},

    // Epochs and generator runs.
    {"select sta ,net ,ondate ,offdate  from station where (sta=:b0 and net=:b1) order by ondate",
     "select sta ,net ,ondate ,offdate  from station where (sta=?1 and net=?2) order by ondate",
     "select sta ,net ,ondate ,offdate  from station where (sta=$1 and net=$2) order by ondate", Kind::query, 2,
     {0, 1}, {}, {}, "station"},
    {"select ondate ,offdate  from station where (((sta=:b0 and net=:b1) and ondate>=:b2) and offdate<=:b3) "
     "order by ondate",
     "select ondate ,offdate  from station where (((sta=?1 and net=?2) and ondate>=?3) and offdate<=?4) "
     "order by ondate",
     "select ondate ,offdate  from station where (((sta=$1 and net=$2) and ondate>=$3) and offdate<=$4) "
     "order by ondate",
     Kind::query, 4, {0, 1, 2, 3}, {}, {}, "station"},
    {"select min(ondate) into :b0  from station ", "select min(ondate) from station",
     "select min(ondate) from station", Kind::select_into, 1, {}, {0}, {}, "station"},
    {"select max(offdate) into :b0  from station ", "select max(offdate) from station",
     "select max(offdate) from station", Kind::select_into, 1, {}, {0}, {}, "station"},
    // The epochs that hold the start and the end of a range: any number of them.
    {"select min(ondate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate "
     "and offdate)",
     "select min(ondate) from station where ((sta=?1 and net=?2) and ?3 between ondate and offdate)",
     "select min(ondate) from station where ((sta=$1 and net=$2) and $3 between ondate and offdate)",
     Kind::select_into, 4, {1, 2, 3}, {0}, {}, "station"},
    {"select max(offdate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate "
     "and offdate)",
     "select max(offdate) from station where ((sta=?1 and net=?2) and ?3 between ondate and offdate)",
     "select max(offdate) from station where ((sta=$1 and net=$2) and $3 between ondate and offdate)",
     Kind::select_into, 4, {1, 2, 3}, {0}, {}, "station"},
    {"select KRONAL.STRING2NOMINAL(:b0) into :b1  from DUAL ", "select kronal_string2nominal(?1)",
     "select kronal.string2nominal($1)", Kind::select_into, 2, {0}, {1}, {}, "DUAL"},
};

// Turns the sequence uses of a translation into the short strings of the case table, so that one
// vector comparison covers name, kind of draw and parameter. A use of respseq with next false and
// parameter 5 becomes "respseq.currval=?5". The column is not part of the string; SequenceColumns
// checks it separately.
std::vector<std::string> sequences_of(const db::Translation& t) {
  std::vector<std::string> out;
  // The order of the uses is kept, and it matters: the vectors compare element by element, so
  // {"respseq.currval=?4", "firseq.nextval=?5"} would not match the same two entries swapped.
  for (const db::SequenceUse& use : t.sequences)
    out.push_back(use.sequence + (use.next ? ".nextval" : ".currval") + "=?" + std::to_string(use.parameter));
  return out;
}

// Runs the whole case table through the translator once for each dialect. SQLite is checked
// against the table in full; PostgreSQL is checked against the table for its text and binds, and
// against the SQLite result for its sequences. To cover a new statement it is enough to add a row
// to the table.
TEST(StatementTranslation, EveryTextOnBothBackends) {
  // The table is a namespace constant shared with the preparing test, so a row added for this loop
  // must also prepare against the SQLite schema unless it is a commit or a rollback.
  for (const Case& c : cases) {
    // The checks below use the same expressions for every row, so without the trace a failure
    // would not tell which statement it belongs to.
    SCOPED_TRACE(c.text);
    // Translation needs nothing but the text and the dialect: no connection is open in this test,
    // so both forms can be checked without a database server.
    const db::Translation lite = db::translate(c.text, Dialect::sqlite);
    // An exact comparison, blanks included. The INTO list goes and a single blank is left before
    // FROM; FROM DUAL goes altogether, so "select uniseq.nextval  into :b0  from DUAL " becomes
    // "select ?1". Other spacing stays, such as the two blanks before "set" in the Filter_Sequence
    // update, and the column offset gains double quotes because it is a keyword.
    EXPECT_EQ(lite.sql, c.sqlite);
    // EXPECT rather than ASSERT lets the remaining fields and the remaining rows be checked after
    // a mismatch, so one run shows how far a change in the translator reaches.
    EXPECT_EQ(lite.kind, c.kind);
    // This is the number of binds a caller has to hand over, in text order. The two-column look-up
    // in Station_Sensor_Component has 7: two INTO targets and five conditions.
    EXPECT_EQ(lite.occurrences, c.occurrences);
    // Together with outputs this divides the occurrences between the two directions. In the same
    // seven-bind look-up inputs are {2, 3, 4, 5, 6} and outputs {0, 1}, so ?1 is filled from the
    // third bind. A wrong index here would send a bind into the wrong condition while the SQL
    // still looked right.
    EXPECT_EQ(lite.inputs, c.inputs);
    // Empty for inserts, updates and plain queries. In the date conversion the order of the two
    // directions is reversed: the input :b0 comes first and the INTO target :b1 second, giving
    // inputs {0} and outputs {1}, so an output cannot be assumed to be occurrence 0.
    EXPECT_EQ(lite.outputs, c.outputs);
    // On SQLite the sequence parameters are numbered after the binds, wherever they stand in the
    // text. In the first Response insert respseq.currval is the first value but becomes ?5, behind
    // ?1 to ?4. With two sequences the numbers go on in text order, as ?4 and ?5 for three binds.
    // This keeps bind numbers the same in both dialects.
    EXPECT_EQ(sequences_of(lite), c.sequences);
    // Checked apart from the SQL because the name can be absent from it: a statement that reads
    // from DUAL has lost its FROM clause by now, yet its table is still reported.
    EXPECT_EQ(lite.table, c.table);

    // PostgreSQL draws its sequences in the SQL itself; the binds and the
    // sequences the statement uses are the same.
    const db::Translation pg = db::translate(c.text, Dialect::postgresql);
    // Sequences appear here as nextval('name') and currval('name'), so the numbers stop at the
    // last bind: the Filter insert ends at $7 where the SQLite form goes on to ?9. TO_DATE becomes
    // oracle.to_date, since a bare call would find PostgreSQL's built-in function of that name,
    // which returns a date without a time of day.
    EXPECT_EQ(pg.sql, c.postgresql);
    // The kind comes from the statement and not from the dialect, so the same expected value
    // serves both; the same holds for the counts and indexes that follow.
    EXPECT_EQ(pg.kind, c.kind);
    EXPECT_EQ(pg.occurrences, c.occurrences);
    // The SQLite list must fit unchanged, because $N and ?N stand for the same bind. If PostgreSQL
    // sequences ever took parameters ahead of the binds, this is where the shift would show.
    EXPECT_EQ(pg.inputs, c.inputs);
    EXPECT_EQ(pg.outputs, c.outputs);
    // ASSERT stops the test when the sizes differ, because the loop below indexes both vectors
    // with one counter and would read past the shorter one. The comparison is with the SQLite
    // result since the strings in the case table carry ?N numbers that do not apply here.
    ASSERT_EQ(pg.sequences.size(), lite.sequences.size());
    for (std::size_t i = 0; i < pg.sequences.size(); ++i) {
      // The SQLite names were compared with the case table above, so matching them here ties the
      // PostgreSQL list to the same expected values, order included.
      EXPECT_EQ(pg.sequences[i].sequence, lite.sequences[i].sequence);
      // True for nextval and false for currval. It has to agree between the dialects even though
      // PostgreSQL already shows the difference in its SQL.
      EXPECT_EQ(pg.sequences[i].next, lite.sequences[i].next);
      // The case table has no column names, so this shows no more than agreement between the
      // dialects; SequenceColumns below holds the expected names for some of the statements.
      EXPECT_EQ(pg.sequences[i].column, lite.sequences[i].column);
      // Parameters are numbered from 1, so 0 can mark a sequence that takes none. A nonzero number
      // here would point at a parameter that belongs to a bind or does not exist in the SQL.
      EXPECT_EQ(pg.sequences[i].parameter, 0u);
    }
    // Shared with SQLite and likewise reported when FROM DUAL has been dropped.
    EXPECT_EQ(pg.table, c.table);
  }
}

// The column that takes a sequence value decides how a row tied to a refused
// record is refused in its turn.
TEST(StatementTranslation, SequenceColumns) {
  // This local table hides the file-wide one of the same name inside this test. It is a selection
  // of shapes rather than of all statements: one sequence, two sequences, an expression in the
  // value list, and a sequence that is selected instead of inserted.
  const struct {
    // A plain pointer is enough because the texts are string literals, which last for the whole
    // run.
    const char* text;
    // One entry for each sequence use, in text order. The selected sequence has one empty entry
    // and not an empty list: the use is still reported, but there is no insert column for it to
    // fill.
    std::vector<std::string> columns;
  } cases[] = {
      {"insert into Datalogger_Module(data_id,board_nb,module_nb,serial_nb,sensitivity,lddate) "
       "values (dataseq.currval ,:b0,:b1,null ,:b2,sysdate )",
       {"data_id"}},
      {"insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
       "seqresp_id,lddate) values (sensorseq.currval ,:b0,:b1,:b2,:b3,:b4,respseq.nextval ,sysdate )",
       {"sensor_id", "seqresp_id"}},
      {"insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (pnseq.currval ,(:b0+1),:b1)", {"pn_id"}},
      {"insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) "
       "values (respseq.currval ,:b0,'H',hpseq.nextval ,:b1,:b2,'A',sysdate )",
       {"seqresp_id", "resp_id"}},
      {"select seqfilseq.currval  into :b0  from DUAL ", {""}},
  };
  // The column is found by matching positions in the two lists of the insert. In the Response text
  // hpseq.nextval is the fourth value and resp_id the fourth column, and the quoted 'H' before it
  // has to count as a value for that to come out right.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both dialects are tried because a sequence is rewritten differently in each, as a numbered
    // parameter or as a function call, and neither rewriting may disturb the column found for it.
    for (Dialect dialect : {Dialect::sqlite, Dialect::postgresql}) {
      std::vector<std::string> columns;
      // The loop binds to a data member of the temporary Translation, which keeps the whole object
      // alive until the loop ends. If sequences became a function returning a reference, the
      // result would have to be stored in a variable first, at least before C++23.
      for (const db::SequenceUse& use : db::translate(c.text, dialect).sequences) columns.push_back(use.column);
      // Comparing whole vectors checks number and order as well as names: {"sensor_id",
      // "seqresp_id"} fails if one of the two uses is lost or if they come out reversed.
      EXPECT_EQ(columns, c.columns);
    }
  }
}

// A database with the schema and the functions the texts call, without the
// session around it: only preparing is at stake here.
class SqliteSchema : public ::testing::Test {
 protected:
  // Opens the connection, adds the functions, then creates the schema; the first two steps must
  // come in that order because functions are registered on a connection. A failed ASSERT here
  // makes GoogleTest skip the test body, but TearDown still runs.
  void SetUp() override {
    // A ":memory:" database belongs to its connection and disappears when that is closed.
    // GoogleTest builds a new fixture for each test, so the tests share no tables and leave no
    // file behind.
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // SQLite looks up function names while it prepares a statement, so even a test that runs
    // nothing needs them registered: without this step a text with respdb_sysdate() or TO_DATE
    // would fail with an unknown function.
    ASSERT_EQ(db::register_oracle_functions(db_), SQLITE_OK);
    // Stays null unless sqlite3_exec reports an error. The message streamed after the ASSERT is
    // evaluated only when the check fails, so the null is not read on success.
    char* error = nullptr;
    // sqlite3_exec reads up to a terminating null character. Holding the script in a std::string
    // gives c_str() one, and the named variable keeps it alive during the call.
    const std::string schema(respdb::schema::sqlite);
    // Runs the statements of the script one after another and stops at the first that fails, so a
    // broken table definition is reported here and not later as a missing table in some translated
    // text.
    ASSERT_EQ(sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is still open, which is why
  // the tests finalize theirs first. With a null handle it does nothing.
  void TearDown() override { sqlite3_close(db_); }

  // Null until SetUp opens it. The tests use it directly, both to prepare statements and to fetch
  // the message of the last error.
  sqlite3* db_ = nullptr;
};

// Complements the text comparison: a row whose expected SQL repeats a mistake of the translator
// passes there but fails here if a table, column or function does not exist. The statements are
// prepared and not stepped, so no rows are needed and no constraint comes into play.
TEST_F(SqliteSchema, EveryTranslatedTextPrepares) {
  for (const Case& c : cases) {
    // These two translate to empty SQL. SQLite accepts empty text and returns SQLITE_OK with a
    // null statement, so preparing them would prove nothing.
    if (c.kind == Kind::commit_release || c.kind == Kind::rollback_release) continue;
    SCOPED_TRACE(c.text);
    // Translated afresh instead of taken from the case table, because the checks below also need
    // the inputs, sequences and outputs. SQLite's parameter count is the largest ?N in the text:
    // the first Response insert reaches ?5, which must equal 4 inputs plus 1 sequence.
    const db::Translation t = db::translate(c.text, Dialect::sqlite);
    // Set to null for each text, and still null if preparing fails, so there is nothing to
    // finalize when the ASSERT below leaves the test.
    sqlite3_stmt* statement = nullptr;
    // The length -1 means read up to the terminating null, and the last argument declines the
    // pointer to any text left after the first statement. ASSERT ends the whole test at the first
    // text that does not prepare, as the calls after it need a valid statement.
    ASSERT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_) << "\n" << t.sql;
    // Every parameter the SQL takes is filled, by a bind or by a sequence.
    EXPECT_EQ(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)),
              t.inputs.size() + t.sequences.size());
    // Plain queries are left out because they have no INTO list to compare with: the first station
    // query returns four columns while its outputs are empty.
    if (t.kind == Kind::select_into) {
      // A select has to return one column for each INTO target, such as sensor_nb and component_nb
      // for {0, 1}. The cast is there because SQLite counts in int and the vector in std::size_t.
      EXPECT_EQ(static_cast<std::size_t>(sqlite3_column_count(statement)), t.outputs.size());
    }
    // Reached even when one of the counts is wrong, since those checks are EXPECTs. An ASSERT in
    // their place would leave the statement open and keep TearDown from closing the database.
    sqlite3_finalize(statement);
  }
}

// SYSDATE is the local time, as SQLite's own strftime gives it, of a moment
// between the statements around it.
TEST_F(SqliteSchema, SysdateIsTheLocalTimeOfTheStatement) {
  // Runs a query and returns the first column of its first row as text. The query must yield a row
  // with a value that is not null, because a std::string cannot be built from a null pointer.
  const auto value = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // EXPECT is used because ASSERT returns from the enclosing function without a value, which
    // does not compile in a lambda that returns a string.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    // SQLITE_ROW means a row is ready to be read; SQLITE_DONE would mean the query gave none. This
    // step is also what evaluates the time functions, so the clock is read here and not during
    // preparing.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sqlite3_errmsg(db_);
    // The text belongs to the statement and is gone once that is finalized, so it is copied first.
    // The cast is needed because SQLite returns unsigned characters.
    std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return text;
  };
  // The fields run from year to second and are padded with zeros, so comparing two such strings as
  // text is comparing the times: "09:59:59" sorts before "10:00:00". The 'localtime' modifier
  // matters because SQLite's 'now' is otherwise in UTC.
  const char* strftime_now = "SELECT strftime('%Y/%m/%d %H:%M:%S','now','localtime')";
  // The four readings must be taken in this order, one statement each, because the comparisons at
  // the end take their sequence in time for granted.
  const std::string before = value(strftime_now);
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // is valid throughout the call. The text under test is the same lite_now that the expected
  // translations contain.
  const std::string sysdate = value(("SELECT " + lite_now).c_str());
  // A second statement of its own, so that the value is shown not to run backwards from one
  // statement to the next.
  const std::string again = value(("SELECT " + lite_now).c_str());
  const std::string after = value(strftime_now);
  // Four digits of year, two each for month and day and two slashes make 10, a blank makes 11, and
  // hh:mm:ss brings it to 19. The check also rules out fractions of a second, which would upset
  // the text comparisons below.
  EXPECT_EQ(sysdate.size(), 19u);
  // Less or equal, because the values have a resolution of one second and the four readings often
  // fall within the same one. A result in UTC would break one of the bounds wherever local time
  // differs from it.
  EXPECT_LE(before, sysdate);
  EXPECT_LE(sysdate, again);
  // Closes the chain before, sysdate, again, after. The upper bound catches a clock that runs
  // ahead, which the lower bound alone would let through.
  EXPECT_LE(again, after);
}

}  // namespace
