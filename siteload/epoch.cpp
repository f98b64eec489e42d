#include "epoch.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace siteload {
namespace {

// The row under `parent`, sent without waiting; the session refuses it in
// its place when the parent turns out refused. Its number.
std::uint64_t send_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                         std::initializer_list<db::Bind> binds) {
  return run.send([&](db::Session& session) { session.send_under(parent.number(), statement, binds); });
}

}  // namespace

bool failed_since(respdb::Run& run, std::uint64_t sent) {
  run.settle();
  return run.session().completed_failed_since(sent);
}

ParentRow::ParentRow(respdb::Run& run, std::string_view statement, std::initializer_list<db::Bind> binds)
    : number_(run.modify(statement, binds)) {}

// A row under a row left as stored is left too; one under a refused row is
// refused itself.
ParentRow::ParentRow(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                     std::initializer_list<db::Bind> binds) {
  if (parent.left_as_stored_) {
    *this = stored_before();
    return;
  }
  number_ = send_under(run, parent, statement, binds);
  if (parent.known() == false) stored_ = false;
}

// Numbered past every statement the run sends: no statement of its block
// is one of its own.
ParentRow ParentRow::stored_before() {
  ParentRow row;
  row.number_ = std::numeric_limits<std::uint64_t>::max();
  row.stored_ = true;
  row.left_as_stored_ = true;
  return row;
}

bool ParentRow::stored(respdb::Run& run) {
  if (!stored_) {
    run.settle();
    stored_ = !run.session().completed_failed(number_);
  }
  return *stored_;
}

void insert_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (!parent.left_as_stored()) send_under(run, parent, statement, binds);
}

void LookUps::add(std::string_view statement, std::vector<Input> inputs, std::function<void(std::int32_t)> keep) {
  look_ups_.push_back({statement, std::move(inputs), std::move(keep)});
}

void LookUps::ask(respdb::Run& run) {
  std::vector<db::Session::Query> queries;
  for (LookUp& look_up : look_ups_) {
    std::vector<db::Bind> binds{db::bind(look_up.found)};
    for (Input& input : look_up.inputs) binds.push_back(std::visit([](auto& value) { return db::bind(value); }, input));
    queries.push_back({look_up.statement, std::move(binds)});
  }
  const std::vector<db::Outcome> outcomes = run.session().execute_together(queries);
  run.judge(outcomes);
  for (std::size_t i = 0; i < look_ups_.size(); ++i)
    if (outcomes[i].code == db::Code::ok) look_ups_[i].keep(look_ups_[i].found);
}

void add_hardware_look_ups(const Block& block, KnownNames& known, LookUps& look_ups) {
  std::set<std::pair<std::string_view, std::string_view>> added;
  for (const SerialLookUp& look_up : serial_look_ups(block)) {
    auto key = std::make_tuple(look_up.statement, std::string(look_up.serial_nb), block.s_dat);
    // The date is left out of `added` because a block has one on-date; two sensors with the same
    // serial number give one look-up.
    if (known.hardware.contains(key) || !added.emplace(look_up.statement, look_up.serial_nb).second) continue;
    look_ups.add(look_up.statement, {std::string(look_up.serial_nb), block.s_dat, block.s_dat},
                 [&known, key = std::move(key)](std::int32_t id) { known.hardware.emplace(key, id); });
  }
}

}  // namespace siteload
