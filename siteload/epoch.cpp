#include "epoch.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "db/messages.h"
#include "db/statement.h"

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

}  // namespace

ParentRow::ParentRow(respdb::Run& run, bool parent_stored, std::string_view statement,
                     std::initializer_list<db::Bind> binds) {
  if (parent_stored) {
    number_ = run.modify(statement, binds);
  } else {
    refuse(run, statement);
    stored_ = false;
  }
}

bool ParentRow::stored(respdb::Run& run) {
  if (!stored_) stored_ = !run.failed_since(number_);
  return *stored_;
}

bool insert_child(respdb::Run& run, bool parent_stored, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (parent_stored)
    run.modify(statement, binds);
  else
    refuse(run, statement);
  return parent_stored;
}

void insert_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (const std::optional<bool> stored = parent.known())
    insert_child(run, *stored, statement, binds);
  else
    run.modify_under(parent.number(), refusal(statement), statement, binds);
}

namespace {

// Lines a block holds at most for reading ahead: far more than any station
// epoch has, few enough that a file whose counts run away is not held whole.
constexpr std::size_t read_ahead_limit = 10000;

}  // namespace

const respdb::Line& BlockLines::read(std::string_view what, int count, const respdb::Line& announced_by) {
  if (lines_.size() >= read_ahead_limit) throw Full{};
  try {
    lines_.push_back({what, table_.expect(what, count, announced_by)});
  } catch (const respdb::BadInput&) {
    failure_ = std::current_exception();
    throw;
  }
  return lines_.back().line;
}

respdb::Line BlockLines::take(std::string_view what, int count, const respdb::Line& announced_by) {
  if (taken_ < lines_.size()) {
    if (lines_[taken_].what != what)
      throw std::logic_error("the block was read ahead as " + std::string(lines_[taken_].what) + ", loaded as " +
                             std::string(what));
    return lines_[taken_++].line;
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return table_.expect(what, count, announced_by);
}

void look_up_block_hardware(respdb::Run& run, Epoch& epoch) {
  std::vector<SerialLookUp> look_ups;
  try {
    read_ahead_hardware(epoch, look_ups);
    read_ahead_dataloggers(epoch, look_ups);
  } catch (const respdb::BadInput&) {
    // Raised where loading comes to it.
  } catch (const BlockLines::Full&) {
  }
  std::vector<SerialLookUp> asked;
  for (SerialLookUp& look_up : look_ups) {
    const auto key = std::make_tuple(look_up.statement, look_up.serial_nb, epoch.s_dat);
    const auto same = [&look_up](const SerialLookUp& other) {
      return other.statement == look_up.statement && other.serial_nb == look_up.serial_nb;
    };
    if (!epoch.known.hardware.contains(key) && std::find_if(asked.begin(), asked.end(), same) == asked.end())
      asked.push_back(std::move(look_up));
  }
  if (asked.empty()) return;
  std::vector<std::int32_t> ids(asked.size());
  std::vector<db::Session::Query> queries;
  for (std::size_t i = 0; i < asked.size(); ++i)
    queries.push_back({asked[i].statement,
                       {db::bind(ids[i]), db::bind(asked[i].serial_nb), db::bind(epoch.s_dat), db::bind(epoch.s_dat)}});
  const std::vector<db::Outcome> outcomes = run.ask_together(queries);
  for (std::size_t i = 0; i < asked.size(); ++i)
    if (outcomes[i].code == db::Code::ok)
      epoch.known.hardware.emplace(std::make_tuple(asked[i].statement, asked[i].serial_nb, epoch.s_dat), ids[i]);
}

}  // namespace siteload
