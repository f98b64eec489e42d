#include "epoch.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "messages.h"
#include "statement.h"

namespace siteload {
namespace {

// How the database refuses a row without its parent. It depends on the
// statement text alone, which is a literal of its call site: made once per
// text, not for every row sent under a parent.
const db::Outcome& refusal(std::string_view statement) {
  static std::map<const char*, db::Outcome> made;
  auto [found, fresh] = made.try_emplace(statement.data());
  if (fresh)
    found->second =
        db::Outcome::failure(db::messages::foreign_key_violation(db::translate(statement, db::Dialect::sqlite)));
  return found->second;
}

void refuse(respdb::Run& run, std::string_view statement) { run.refuse(refusal(statement)); }

// The row under `parent`: its number when it is sent, nullopt when it is
// refused at once.
std::optional<std::uint64_t> send_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                                        std::initializer_list<db::Bind> binds) {
  const std::optional<bool> parent_stored = parent.known();
  if (!parent_stored) return run.modify_under(parent.number(), refusal(statement), statement, binds);
  if (*parent_stored) return run.modify(statement, binds);
  refuse(run, statement);
  return std::nullopt;
}

}  // namespace

ParentRow::ParentRow(respdb::Run& run, std::string_view statement, std::initializer_list<db::Bind> binds)
    : number_(run.modify(statement, binds)) {}

ParentRow::ParentRow(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                     std::initializer_list<db::Bind> binds) {
  if (const std::optional<std::uint64_t> sent = send_under(run, parent, statement, binds))
    number_ = *sent;
  else
    stored_ = false;
}

bool ParentRow::stored(respdb::Run& run) {
  if (!stored_) stored_ = !run.failed(number_);
  return *stored_;
}

void insert_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  send_under(run, parent, statement, binds);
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
  const std::vector<db::Outcome> outcomes = run.ask_together(queries);
  for (std::size_t i = 0; i < look_ups_.size(); ++i)
    if (outcomes[i].code == db::Code::ok) look_ups_[i].keep(look_ups_[i].found);
}

void add_hardware_look_ups(const Block& block, KnownNames& known, LookUps& look_ups) {
  std::set<std::pair<std::string_view, std::string_view>> added;
  for (const SerialLookUp& look_up : serial_look_ups(block)) {
    auto key = std::make_tuple(look_up.statement, std::string(look_up.serial_nb), block.s_dat);
    if (known.hardware.contains(key) || !added.emplace(look_up.statement, look_up.serial_nb).second) continue;
    look_ups.add(look_up.statement, {std::string(look_up.serial_nb), block.s_dat, block.s_dat},
                 [&known, key = std::move(key)](std::int32_t id) { known.hardware.emplace(key, id); });
  }
}

}  // namespace siteload
