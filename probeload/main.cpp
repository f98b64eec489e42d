// probeload: sensors with their components and the components' responses
// from sensor.tbl.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Declaring the copy constructor below suppresses the implicit default constructor, which main
  // needs, so it is asked for here.
  SensorFile() = default;
  SensorFile(const SensorFile&) = delete;  // its stage table works on its own polynomials
  SensorFile& operator=(const SensorFile&) = delete;

  respdb::UnitIds units;
  // Must stay declared before stage_keywords: members are initialized in declaration order, and
  // the initializer of stage_keywords is handed this object.
  respdb::PolynomialIds polynomials;
  const respdb::StageKeywords stage_keywords{polynomials};
};

// Serial number and on-date (sn, s_dat) together are the key by which a stored sensor is looked up
// and locked. The other fields are what a replacement may change.
struct Sensor {
  std::string sid;
  std::string sn;
  std::string s_dat;
  std::string e_dat;
  std::int32_t nb_comp = 0;
};

// The unit goes to the stages and has no column in Sensor_Component, so a component read back from
// the database has it empty and same() leaves it out.
struct Component {
  std::int32_t i = 0;
  std::string chan;
  std::string stype;
  std::string units;
  float sens = 0;
  float freq = 0;
  std::int32_t nb_line = 0;
  std::int32_t seqresp_id = 0;  // read or drawn only with --replace
};

// The braces fill the members in declaration order, so reordering Component's fields would shift
// the values. seqresp_id is left out and keeps its 0.
Component read_component(std::int32_t i, const Fields& f) {
  return Component{i,
                   f.text(1, "chan", 31),
                   f.text(2, "stype", 31),
                   f.text(3, "units", 31),
                   f.real(4, "sens"),
                   f.real(5, "freq"),
                   f.integer(6, "nb_line")};
}

// Every component opens a response sequence of its own, also without stages;
// its stages carry its own unit at their input and V at their output.
void load_stages(Run& run, SensorFile& file, Component& c, const Line& line) {
  run.echo(text_of("\n\t Component : %s\t%s\t%s\t%f\t%f\t%d", c.chan.c_str(), c.stype.c_str(), c.units.c_str(),
                   static_cast<double>(c.sens), static_cast<double>(c.freq), c.nb_line));
  respdb::StageContext stage;
  // The unit is looked up through the file-wide UnitIds, which main keeps alive over the whole
  // run, so components of different sensors share the same lookup object.
  stage.unitin = file.units.get(run, c.units);
  stage.unitout = file.units.get(run, respdb::FixedUnit::V);
  file.stage_keywords.load(run, stage, c.nb_line, line);
}

// Used without --replace, and with it for a sensor not stored yet. The insert must run before
// load_stages because it draws the component's respseq number. It takes sensorseq.currval, which
// is the identifier drawn by insert_sensor's own insert just before.
void load_component(Run& run, SensorFile& file, std::int32_t i, const Line& line, const Fields& f) {
  Component c = read_component(i, f);
  run.modify(
      "insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
      "seqresp_id,lddate) values (sensorseq.currval ,:b0,:b1,:b2,:b3,:b4,respseq.nextval ,sysdate )",
      {db::bind(c.i), db::bind(c.chan), db::bind(c.stype), db::bind(c.sens), db::bind(c.freq)});
  load_stages(run, file, c, line);
}

// The name in the file's first field goes to the column name, the second to serial_nb. Both dates
// pass through convert_date, so the values kept here are the converted ones, which are also what
// the lock and the lookup use.
Sensor read_sensor(Run& run, const Fields& f) {
  Sensor s;
  s.sid = f.text(1, "sid", 31);
  s.sn = f.text(2, "sn", 31);
  s.nb_comp = f.integer(5, "nb_comp");
  s.s_dat = respdb::convert_date(run, f, 3, "on-date");
  s.e_dat = respdb::convert_date(run, f, 4, "off-date");
  return s;
}

void echo_sensor(Run& run, const Sensor& s) {
  run.echo(text_of("\n Sensor : %s\t%s\t%s\t%s\t%d", s.sid.c_str(), s.sn.c_str(), s.s_dat.c_str(), s.e_dat.c_str(),
                   s.nb_comp));
}

// The Sensor row comes first: it draws sensorseq.nextval, and the components read afterwards refer
// to that number as currval. Drawing another number in between would attach them to the wrong
// sensor.
void insert_sensor(Run& run, SensorFile& file, Sensor& s, const Line& line) {
  run.modify(
      "insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component,lddate) values "
      "(sensorseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
      {db::bind(s.sid), db::bind(s.sn), db::bind(s.s_dat), db::bind(s.e_dat), db::bind(s.nb_comp)});
  echo_sensor(run, s);
  file.stage_keywords.read_records(run.table(), "component line", s.nb_comp, line,
                                   [&](std::int32_t i, const Line& component_line, const Fields& component) {
                                     load_component(run, file, i, component_line, component);
                                   });
}

// --replace: a stored sensor is compared with the file's, and replaced under
// its own identifier when they differ.
struct Record {
  // Used for both sides of the comparison: one filled by stored_record, the other from the file by
  // write_component_stages.
  Sensor s;
  std::vector<Component> components;
};

// The stored sensor of the record's serial number and on-date, or nullopt.
std::optional<Record> stored_record(Run& run, const Sensor& key, std::int32_t& sensor_id) {
  // Starting from a copy of the key puts the serial number and on-date in place. The select below
  // binds those two as search values and overwrites the name, off-date and component count.
  Record stored{key, {}};
  Sensor& s = stored.s;
  // Any result other than ok is taken as "not stored", and the caller then inserts a new sensor.
  if (run.select("select sensor_id ,name ,offdate ,nb_component into :b0,:b1,:b2,:b3  from Sensor where "
                 "(serial_nb=:b4 and ondate=:b5)",
                 {db::bind(sensor_id), db::bind(s.sid), db::bind(s.e_dat), db::bind(s.nb_comp), db::bind(s.sn),
                  db::bind(s.s_dat)}) != db::Code::ok)
    return std::nullopt;
  // One buffer takes each row in turn and the callback pushes a copy of it. The order by
  // component_nb matters, since same() compares the two lists position by position.
  Component c;
  run.each_row(
      "select component_nb ,channel_comp ,component_type ,sensitivity ,frequency ,seqresp_id  from "
      "Sensor_Component where sensor_id=:b0 order by component_nb",
      {db::bind(sensor_id)},
      {db::bind(c.i), db::bind(c.chan), db::bind(c.stype), db::bind(c.sens), db::bind(c.freq),
       db::bind(c.seqresp_id)},
      [&] { stored.components.push_back(c); });
  return stored;
}

// Component j of a sensor is what a station epoch uses as its sensor's
// component j: a replacement with fewer components is refused while an epoch
// uses one beyond them.
void refuse_removed_components(Run& run, const Fields& f, std::int32_t sensor_id, std::int32_t nb_comp) {
  // Filled anew for each row found, and read by the callback that names the part. With a stored
  // sensor of 3 components and a file that gives 2, an epoch using number 3 satisfies
  // component_nb>2 and is named "component 3".
  std::int32_t component_nb = 0;
  respdb::refuse_removed_parts(
      run, f, "nb_comp", "components",
      "select distinct s.sta ,s.net ,s.ondate ,c.component_nb  from Station_Sensor s ,Station_Sensor_Component c "
      "where (((((s.sensor_id=:b0 and c.sta=s.sta) and c.net=s.net) and c.ondate=s.ondate) and "
      "c.sensor_nb=s.sensor_nb) and c.component_nb>:b1) order by s.net,s.sta,s.ondate,c.component_nb",
      {db::bind(sensor_id), db::bind(nb_comp)}, {db::bind(component_nb)},
      [&] { return text_of("component %d", component_nb); });
}

// The file's components, each with its stages written into a response
// sequence of its own, drawn here: the component's row waits until the record
// is known to differ from the stored one.
std::vector<Component> write_component_stages(Run& run, SensorFile& file, const Sensor& s,
                                              const Line& line) {
  std::vector<Component> components;
  file.stage_keywords.read_records(run.table(), "component line", s.nb_comp, line,
                                   [&](std::int32_t i, const Line& component_line, const Fields& f) {
                                     Component c = read_component(i, f);
                                     // Drawn before load_stages, as in load_component, but by a
                                     // select of its own because no component row is inserted yet.
                                     // The number is kept in c, for the later insert or for
                                     // deleting the stages again.
                                     run.select("select respseq.nextval  into :b0  from DUAL ",
                                                {db::bind(c.seqresp_id)});
                                     load_stages(run, file, c, component_line);
                                     components.push_back(std::move(c));
                                   });
  return components;
}

// Serial number and on-date are not compared, since the stored record was found by them. The sizes
// are compared before the loop indexes both lists, and sensitivity and frequency must match
// exactly, without a tolerance. same_stages stands last so that it is called just for components
// whose own columns agree.
bool same(Run& run, const Record& stored, const Record& r) {
  const Sensor &a = stored.s, &b = r.s;
  if (a.sid != b.sid || a.e_dat != b.e_dat || a.nb_comp != b.nb_comp ||
      stored.components.size() != r.components.size())
    return false;
  for (std::size_t j = 0; j < r.components.size(); ++j) {
    const Component &x = stored.components[j], &y = r.components[j];
    if (x.i != y.i || x.chan != y.chan || x.stype != y.stype || x.sens != y.sens || x.freq != y.freq ||
        !respdb::same_stages(run, x.seqresp_id, y.seqresp_id))
      return false;
  }
  return true;
}

void replace_sensor(Run& run, SensorFile& file, const Fields& f, const Line& line, Sensor& s) {
  // Taken before the stored sensor is looked up, so that another run taking the same lock cannot
  // change the record between the lookup and the writes.
  run.hold_lock("Sensor " + s.sn + " " + s.s_dat);
  std::int32_t sensor_id = 0;
  const std::optional<Record> stored = stored_record(run, s, sensor_id);
  if (!stored) {
    insert_sensor(run, file, s, line);
    return run.record_status(Run::RecordStatus::new_record);
  }
  // Stands before the first write of this path, so a refused replacement has not yet written
  // stages or touched the stored rows.
  refuse_removed_components(run, f, sensor_id, s.nb_comp);
  echo_sensor(run, s);
  Record r{s, write_component_stages(run, file, s, line)};
  if (same(run, *stored, r)) {
    // The file's stages were written just for the comparison. Their sequences are removed again,
    // and the stored sensor keeps its rows and its old sequences.
    for (const Component& c : r.components) respdb::delete_stages(run, c.seqresp_id);
    return run.record_status(Run::RecordStatus::unchanged);
  }
  // Serial number and on-date are not set, as the row was found by them. Keeping sensor_id lets
  // the station epochs that refer to it stay as they are.
  run.modify(
      "update Sensor  set name=:b0,offdate=:b1,nb_component=:b2,lddate=sysdate  where sensor_id=:b3",
      {db::bind(r.s.sid), db::bind(r.s.e_dat), db::bind(r.s.nb_comp), db::bind(sensor_id)});
  run.modify("delete from Sensor_Component  where sensor_id=:b0", {db::bind(sensor_id)});
  // The old sequence numbers come from the copy in memory, because the component rows that held
  // them have just been deleted.
  for (const Component& c : stored->components) respdb::delete_stages(run, c.seqresp_id);
  // sensor_id is bound by value here: this path draws nothing from sensorseq, so currval would not
  // name this sensor. Each row takes the sequence number under which its stages already stand.
  for (Component& c : r.components)
    run.modify(
        "insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,"
        "seqresp_id,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(sensor_id), db::bind(c.i), db::bind(c.chan), db::bind(c.stype), db::bind(c.sens),
         db::bind(c.freq), db::bind(c.seqresp_id)});
  run.record_status(Run::RecordStatus::replaced);
}

void load_line(Run& run, SensorFile& file, const Line& line) {
  const Fields f = run.fields(line);
  // A sensor's component lines are read from inside insert_sensor or write_component_stages, so a
  // line with another keyword that arrives here belongs to no sensor being read.
  if (f.keyword() != "SENSOR") return file.stage_keywords.refuse_stray(f);
  Sensor s = read_sensor(run, f);
  if (run.replacing()) return replace_sensor(run, file, f, line, s);
  insert_sensor(run, file, s, line);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{.name = "probeload",
                                .table_file = "sensor.tbl",
                                .summary = "loads sensors with their components and responses",
                                .record_keywords = {"SENSOR"}};
  // Lives outside the per-line callback, so units and polynomials found for one sensor are still
  // there for the next.
  SensorFile file;
  return respdb::run_loader(argc, argv, program,
                            [&file](Run& run, const Line& line) { load_line(run, file, line); });
}
