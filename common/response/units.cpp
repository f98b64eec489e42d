#include "units.h"

#include <string_view>

namespace respdb {

namespace {

struct UnitStatements {
  std::string_view name;
  std::string_view look_up;
  std::string_view create;
};

UnitStatements statements_for(FixedUnit unit) {
  switch (unit) {
    case FixedUnit::V:
      return {"V", "select id into :b0  from D_Unit where name='V'",
              "insert into D_Unit(id,name,description) values (:b0,'V',null )"};
    case FixedUnit::COUNTS:
      return {"COUNTS", "select id into :b0  from D_Unit where name='COUNTS'",
              "insert into D_Unit(id,name,description) values (:b0,'COUNTS',null )"};
    case FixedUnit::A:
      break;
  }
  return {"A", "select id into :b0  from D_Unit where name='A'",
          "insert into D_Unit(id,name,description) values (:b0,'A',null )"};
}

db::Code look_up(Run& run, const UnitStatements& s, std::string* name, std::int32_t& id) {
  if (name) return run.select(s.look_up, {db::bind(id), db::bind(*name)});
  return run.select(s.look_up, {db::bind(id)});
}

// The look-up decides on the identifier's value, not on its result code: a
// row whose id is 0 counts as absent.
//
// Another run may be creating the same name at this moment. Creating waits
// for the units lock, which such a run holds to its end, and then looks again:
// by then that run's row is committed and found, or gone with its rollback.
std::int32_t find_or_create(Run& run, const UnitStatements& s, std::string* name) {
  std::int32_t id = 0;
  const db::Code first = look_up(run, s, name, id);
  if (id != 0) return id;
  run.hold_lock("D_Unit");
  // A look-up that failed is not repeated: its report stands once.
  if (first != db::Code::error) look_up(run, s, name, id);
  if (id != 0) return id;
  run.select("select uniseq.nextval  into :b0  from DUAL ", {db::bind(id)});
  if (name)
    run.modify(s.create, {db::bind(id), db::bind(*name)});
  else
    run.modify(s.create, {db::bind(id)});
  return id;
}

std::int32_t remembered(std::map<std::string, std::int32_t>& known, Run& run, const UnitStatements& s,
                        std::string* name) {
  const std::string key(s.name);
  if (auto found = known.find(key); found != known.end()) return found->second;
  const std::int32_t id = find_or_create(run, s, name);
  if (id != 0) known[key] = id;
  return id;
}

}  // namespace

std::int32_t UnitIds::get(Run& run, FixedUnit unit) { return remembered(known_, run, statements_for(unit), nullptr); }

std::int32_t UnitIds::get(Run& run, std::string& units) {
  return remembered(known_, run,
                    {units, "select id into :b0  from D_Unit where name=:b1",
                     "insert into D_Unit(id,name,description) values (:b0,:b1,null )"},
                    &units);
}

}  // namespace respdb
