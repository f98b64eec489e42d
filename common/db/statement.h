#pragma once
// Statement texts are written in the one dialect every program speaks
// (positional binds :b0 …, SELECT … INTO, seq.nextval, sysdate, DUAL …).
// translate() turns a text into what one backend runs, once per distinct text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class Dialect { sqlite, postgresql };

enum class StatementKind {
  select_into,       // single-row SELECT … INTO
  query,             // SELECT without INTO: a cursor
  modify,            // INSERT, UPDATE, DELETE
  commit_release,    // COMMIT WORK RELEASE
  rollback_release,  // ROLLBACK WORK RELEASE
};

// A sequence value that the client itself supplies as a parameter (SQLite has
// no sequences; PostgreSQL's native ones are written into the SQL instead).
struct SequenceUse {
  std::string sequence;  // lower case, as named in the schema
  bool next = false;     // nextval, else currval
  std::size_t parameter = 0;  // 1-based parameter number in the translated SQL
};

struct Translation {
  StatementKind kind = StatementKind::modify;
  std::string sql;
  // Binds are passed one per placeholder occurrence, in text order. inputs[p]
  // is the occurrence that parameter p+1 of the translated SQL takes; outputs
  // are the occurrences the INTO list writes, in select-list order.
  std::size_t occurrences = 0;
  std::vector<std::size_t> inputs;
  std::vector<std::size_t> outputs;
  std::vector<SequenceUse> sequences;
  // Table the statement writes (or reads first) and, for an INSERT, its
  // column list: error messages name them.
  std::string table;
  std::vector<std::string> columns;
};

Translation translate(std::string_view text, Dialect dialect);

}  // namespace db
