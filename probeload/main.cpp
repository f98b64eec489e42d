// probeload: sensors with their components and the components' responses
// from sensor.tbl.

#include <cstdint>
#include <string>

#include "dates.h"
#include "run.h"
#include "stages.h"
#include "text.h"
#include "units.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

// What the run finds once and keeps: units, and the stored polynomials that
// PN lines name.
struct SensorFile {
  SensorFile() = default;
  SensorFile(const SensorFile&) = delete;  // its stage table works on its own polynomials
  SensorFile& operator=(const SensorFile&) = delete;

  respdb::UnitIds units;
  respdb::PolynomialIds polynomials;
  const respdb::StageKeywords stage_keywords{polynomials};
};

struct Sensor {
  std::string sid;
  std::string sn;
  std::string s_dat;
  std::string e_dat;
  std::int32_t nb_comp = 0;
};

struct Component {
  std::int32_t i = 0;
  std::string chan;
  std::string stype;
  std::string units;
  float sens = 0;
  float freq = 0;
  std::int32_t nb_line = 0;
};

// Every component opens a response sequence of its own, also without stages;
// its stages carry its own unit at their input and V at their output.
void load_component(Run& run, SensorFile& file, std::int32_t i, const Line& line, const Fields& f) {
  respdb::StageContext stage;
  Component c{i,
              f.text(1, "chan", 31),
              f.text(2, "stype", 31),
              f.text(3, "units", 31),
              f.real(4, "sens"),
              f.real(5, "freq"),
              f.integer(6, "nb_line")};
  run.modify(
      "insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
      "seqresp_id,lddate) values (sensorseq.currval ,:b0,:b1,:b2,:b3,:b4,respseq.nextval ,sysdate )",
      {db::bind(c.i), db::bind(c.chan), db::bind(c.stype), db::bind(c.sens), db::bind(c.freq)});
  run.echo(text_of("\n\t Component : %s\t%s\t%s\t%f\t%f\t%d", c.chan.c_str(), c.stype.c_str(), c.units.c_str(),
                   static_cast<double>(c.sens), static_cast<double>(c.freq), c.nb_line));
  stage.unitin = file.units.get(run, c.units);
  stage.unitout = file.units.get(run, respdb::FixedUnit::V);
  file.stage_keywords.load(run, stage, c.nb_line, line);
}

void load_line(Run& run, SensorFile& file, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() != "SENSOR") return file.stage_keywords.refuse_stray(f);
  Sensor s;
  s.sid = f.text(1, "sid", 31);
  s.sn = f.text(2, "sn", 31);
  s.nb_comp = f.integer(5, "nb_comp");
  s.s_dat = respdb::convert_date(run, f, 3, "on-date");
  s.e_dat = respdb::convert_date(run, f, 4, "off-date");
  run.modify(
      "insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component,lddate) values "
      "(sensorseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
      {db::bind(s.sid), db::bind(s.sn), db::bind(s.s_dat), db::bind(s.e_dat), db::bind(s.nb_comp)});
  run.echo(text_of("\n Sensor : %s\t%s\t%s\t%s\t%d", s.sid.c_str(), s.sn.c_str(), s.s_dat.c_str(),
                   s.e_dat.c_str(), s.nb_comp));
  file.stage_keywords.read_records(run.table(), "component line", s.nb_comp, line,
                                   [&](std::int32_t i, const Line& component_line, const Fields& component) {
                                     load_component(run, file, i, component_line, component);
                                   });
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{"probeload", "sensor.tbl",
                                "loads sensors with their components and responses", {"SENSOR"}};
  SensorFile file;
  return respdb::run_loader(argc, argv, program,
                            [&file](Run& run, const Line& line) { load_line(run, file, line); });
}
