#pragma once
// Statement texts are written in the one dialect every program speaks
// (positional binds :b0 …, SELECT … INTO, seq.nextval, sysdate, DUAL …).
// translate() turns a text into what one backend runs, once per distinct text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace respdb::db {

enum class Dialect { sqlite, postgresql };

enum class StatementKind {
  select_into,       // single-row SELECT … INTO
  query,             // SELECT without INTO: a cursor
  modify,            // INSERT, UPDATE, DELETE
  commit_release,    // COMMIT WORK RELEASE
  rollback_release,  // ROLLBACK WORK RELEASE
};

// A sequence value the statement draws (nextval) or reads (currval).
struct SequenceUse {
  std::string sequence;  // lower case, as named in the schema
  bool next = false;     // nextval, else currval
  // SQLite has no sequences: the client supplies the value as this 1-based
  // parameter of the translated SQL. PostgreSQL's native ones are written into
  // the SQL instead (0 here).
  std::size_t parameter = 0;
  // The column of an INSERT that takes the value, lower case; empty elsewhere.
  std::string column;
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

// The PostgreSQL form of a statement that runs again with the sequence values
// it took the first time: each nextval and currval is a parameter after the
// binds, numbered in SequenceUse::parameter, as the client's sequences are on
// SQLite.
Translation translate_with_sequence_values(std::string_view text);

}  // namespace respdb::db
