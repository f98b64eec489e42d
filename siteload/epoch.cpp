#include "epoch.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "db/messages.h"
#include "db/statement.h"
#include "dates.h"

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
  respdb::Line line;
  if (taken_ < lines_.size()) {
    if (lines_[taken_].what != what)
      throw std::logic_error("the block was read ahead as " + std::string(lines_[taken_].what) + ", loaded as " +
                             std::string(what));
    // Loading takes each line once, after the reading ahead is over.
    line = std::move(lines_[taken_++].line);
  } else {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    line = table_.expect(what, count, announced_by);
  }
  if (std::string label = respdb::first_word(line.text); !label.empty()) labels_.insert(std::move(label));
  return line;
}

void BlockLines::hand_back(std::deque<respdb::Line> before) {
  for (Read& read : lines_) before.push_back(std::move(read.line));
  lines_.clear();
  table_.hand_back(std::move(before), std::exchange(failure_, nullptr));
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

// The on-date and off-date words of the STINST lines are converted once each
// per run: the conversion depends on the word alone.
std::string database_date(respdb::Run& run, const respdb::Fields& f, std::size_t word, std::string_view field,
                          KnownNames& known) {
  if (f.has(word))
    if (auto found = known.dates.find(f.word(word, field)); found != known.dates.end()) return found->second;
  std::string date = respdb::convert_date(run, f, word, field);
  known.dates.emplace(f.word(word, field), date);
  return date;
}

namespace {

std::int32_t hardware_count(const respdb::Fields& f, std::size_t word, std::string_view field) {
  const std::int32_t count = f.integer(word, field);
  if (count < 0) f.fail(field, std::to_string(count) + " is not a count of hardware (a count is 0 or more)");
  return count;
}

}  // namespace

void read_block_line(respdb::Run& run, const respdb::Fields& f, Epoch& epoch) {
  epoch.nb_sensor = hardware_count(f, 1, "nb_sensor");
  epoch.nb_filamp = hardware_count(f, 2, "nb_filamp");
  epoch.nb_digi = hardware_count(f, 3, "nb_digi");
  epoch.nb_data = hardware_count(f, 4, "nb_data");
  epoch.s_dat = database_date(run, f, 5, "on-date", epoch.known);
  epoch.e_dat = database_date(run, f, 6, "off-date", epoch.known);
  // Database dates are written with fixed widths: as texts they compare as the dates do.
  if (epoch.e_dat == epoch.s_dat)
    f.fail("off-date", "the epoch ends when it starts (" + epoch.s_dat + "): it holds no time");
  if (epoch.e_dat < epoch.s_dat)
    f.fail("off-date", "the epoch ends (" + epoch.e_dat + ") before it starts (" + epoch.s_dat + ")");
}

namespace {

// The look-ups of `serial_look_ups` that the run has not made yet, each
// (statement, serial number) once.
void add_hardware_look_ups(const Epoch& epoch, const std::vector<SerialLookUp>& serial_look_ups, LookUps& look_ups) {
  std::set<std::pair<std::string_view, std::string_view>> added;
  for (const SerialLookUp& look_up : serial_look_ups) {
    auto key = std::make_tuple(look_up.statement, look_up.serial_nb, epoch.s_dat);
    if (epoch.known.hardware.contains(key) || !added.emplace(look_up.statement, look_up.serial_nb).second) continue;
    look_ups.add(look_up.statement, {look_up.serial_nb, epoch.s_dat, epoch.s_dat},
                 [&known = epoch.known, key = std::move(key)](std::int32_t id) { known.hardware.emplace(key, id); });
  }
}

// Lines between two blocks (station lines, comments) that the reading on to
// the next block goes through: a block further on than that is not waited
// for soon.
constexpr std::size_t lines_between_blocks_limit = 100;

// Reads the block ahead, with the look-ups its lines will need; whether it
// was read whole. Bad input is met again where loading comes to it.
bool read_ahead_block(Epoch& epoch, std::vector<SerialLookUp>& serial_look_ups) {
  try {
    read_ahead_hardware(epoch, serial_look_ups);
    read_ahead_dataloggers(epoch, serial_look_ups);
    return true;
  } catch (const respdb::BadInput&) {
  } catch (const BlockLines::Full&) {
  }
  return false;
}

}  // namespace

void look_up_block_hardware(respdb::Run& run, Epoch& epoch) {
  std::vector<SerialLookUp> serial_look_ups;
  if (read_ahead_block(epoch, serial_look_ups)) epoch.lines.read_whole();
  LookUps look_ups;
  add_hardware_look_ups(epoch, serial_look_ups, look_ups);
  if (!look_ups.empty()) look_ups.ask(run);
}

void look_up_next_block_hardware(respdb::Run& run, const Epoch& epoch, LookUps& look_ups) {
  respdb::TableFile& table = run.table();
  if (!run.asks_in_round_trips() || !epoch.lines.whole() || !table.is_regular()) return;
  std::deque<respdb::Line> between;
  bool found_block = false;
  try {
    respdb::Line line;
    while (!found_block && between.size() < lines_between_blocks_limit && table.next(line)) {
      found_block = respdb::first_word(line.text) == "STINST";
      between.push_back(std::move(line));
    }
  } catch (const respdb::BadInput&) {
    table.hand_back(std::move(between), std::current_exception());
    return;
  }
  if (!found_block) {
    table.hand_back(std::move(between), nullptr);
    return;
  }
  // The station matters to no look-up.
  Epoch next(Station{}, between.back(), epoch.known, table);
  try {
    read_block_line(run, run.fields(between.back()), next);
  } catch (const respdb::BadInput&) {
    // Met again where the reading loop comes to it.
    table.hand_back(std::move(between), nullptr);
    return;
  }
  std::vector<SerialLookUp> serial_look_ups;
  read_ahead_block(next, serial_look_ups);
  next.lines.hand_back(std::move(between));
  add_hardware_look_ups(next, serial_look_ups, look_ups);
}

}  // namespace siteload
