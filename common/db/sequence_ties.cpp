#include "sequence_ties.h"

#include <cctype>

#include "messages.h"

namespace respdb::db {
namespace {

// The cast matters: std::tolower is undefined for negative char values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Rows without exactly two non-null fields are skipped; ("BOARD", "LOGGER") becomes
// "board.logger".
ForeignKeyColumns foreign_key_columns(const std::vector<TextRow>& rows) {
  ForeignKeyColumns keys;
  for (const TextRow& row : rows)
    if (row.size() == 2 && row[0] && row[1]) keys.insert(lower(*row[0] + "." + *row[1]));
  return keys;
}

void forget_outputs(const Translation& statement, std::span<const Bind> binds) {
  for (std::size_t output : statement.outputs)
    if (output < binds.size()) assign(binds[output], std::nullopt);
}

std::optional<Outcome> SequenceTies::refusal(const Translation& statement, const ForeignKeyColumns& keys) const {
  if (broken_.empty()) return std::nullopt;
  bool refused = false, reported = false;
  for (const SequenceUse& use : statement.sequences) {
    if (use.next) continue;
    const auto found = broken_.find(use.sequence);
    if (found == broken_.end()) continue;
    // A value read back names no record: the caller must hear of it.
    if (statement.kind == StatementKind::select_into)
      return Outcome::failure(messages::currval_undefined(use.sequence));
    // The loop goes on, since a later use may sit in a foreign key column, and one such use makes
    // the whole refusal a reported one.
    refused = true;
    // Just the table is lowered here, so use.column has to arrive in lower case to match a key.
    if (found->second == Broken::reported && !use.column.empty() &&
        keys.count(lower(statement.table) + "." + use.column))
      reported = true;
  }
  if (!refused) return std::nullopt;
  if (reported) return Outcome::failure(messages::foreign_key_violation(statement));
  return Outcome::refused_quietly();
}

void SequenceTies::record(const Translation& statement, const Outcome& outcome) {
  const Broken how = outcome.quiet ? Broken::quietly : Broken::reported;
  for (const SequenceUse& use : statement.sequences) {
    if (use.next) {
      if (outcome.failed())
        broken_[use.sequence] = how;
      else
        broken_.erase(use.sequence);
    } else if (outcome.failed()) {
      // A refused row passes on how it was refused to the rows tied to it.
      const auto found = broken_.find(use.sequence);
      // A sequence marked reported turns quiet once a row naming it is dropped quietly, so the
      // next row is dropped quietly too, even under a foreign key.
      if (found != broken_.end()) found->second = how;
    }
  }
}

}  // namespace respdb::db
