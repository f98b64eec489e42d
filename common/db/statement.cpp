/*
 * Turns one statement text into the SQL a backend runs, in a single pass over pieces. The text is
 * first cut into tokens, which decide the statement's kind and its table before any SQL is
 * written. A Translator then walks the tokens with a shared index, appending each piece to the
 * result or substituting, dropping or marking it. Its state follows the place in the text: a LIKE
 * pattern still to come, the depth of parentheses, the current value of an INSERT. Sequence
 * parameters get their numbers last, since they count on from the binds.
 */
#include "statement.h"

#include <cctype>
#include <stdexcept>

namespace respdb::db {
namespace {

// Digits count too, so a number is a word piece. The cast is needed because isalnum is undefined
// for a negative char.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equals_ci(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// The text split into the pieces translation cares about.
struct Token {
  enum class Type { word, bind, literal, space, other } type;
  std::string text;
};

// Nothing is lost: the pieces joined in order give back the text, blanks and quotes included.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    std::size_t start = i;
    if (c == '\'') {
      ++i;
      while (i < text.size()) {
        // A doubled quote is part of the literal, so 'it''s' stays one piece and a keyword or
        // colon inside it is never translated.
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
          i += 2;
        } else if (text[i] == '\'') {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      tokens.push_back({Token::Type::literal, std::string(text.substr(start, i - start))});
    } else if (c == ':' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      // Translation goes by position and not by name: :b0 written twice makes two occurrences.
      tokens.push_back({Token::Type::bind, std::string(text.substr(start, i - start))});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      tokens.push_back({Token::Type::space, std::string(text.substr(start, i - start))});
    } else if (is_word_char(c)) {
      // A word may be qualified: seq.nextval, KRONAL.STRING2NOMINAL.
      while (i < text.size() && (is_word_char(text[i]) ||
                                 (text[i] == '.' && i + 1 < text.size() && is_word_char(text[i + 1]) &&
                                  !std::isdigit(static_cast<unsigned char>(text[start])))))
        ++i;
      // A piece that starts with a digit stops at a dot: 1.5 becomes the word 1, a dot and the
      // word 5, which are written out again unchanged.
      tokens.push_back({Token::Type::word, std::string(text.substr(start, i - start))});
    } else {
      ++i;
      tokens.push_back({Token::Type::other, std::string(1, c)});
    }
  }
  return tokens;
}

// Returns t.size() when only blanks are left, so callers check the index before using it.
std::size_t next_significant(const std::vector<Token>& t, std::size_t i) {
  while (i < t.size() && t[i].type == Token::Type::space) ++i;
  return i;
}

// Only word pieces are compared, so case and spacing don't matter, and an INTO inside a literal
// doesn't make a select_into. Whatever isn't recognised counts as modify.
StatementKind classify(const std::vector<Token>& tokens) {
  std::string words;
  for (const Token& t : tokens) {
    if (t.type == Token::Type::word) {
      if (!words.empty()) words += ' ';
      words += lower(t.text);
    }
  }
  if (words == "commit work release") return StatementKind::commit_release;
  if (words == "rollback work release") return StatementKind::rollback_release;
  std::size_t first = next_significant(tokens, 0);
  if (first < tokens.size() && equals_ci(tokens[first].text, "select")) {
    for (const Token& t : tokens)
      if (t.type == Token::Type::word && equals_ci(t.text, "into")) return StatementKind::select_into;
    return StatementKind::query;
  }
  return StatementKind::modify;
}

// The first table after INSERT INTO, UPDATE or FROM, and an INSERT's columns.
void find_table(const std::vector<Token>& tokens, Translation& out) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].type != Token::Type::word) continue;
    std::string w = lower(tokens[i].text);
    if (w == "into" || w == "update" || w == "from") {
      std::size_t n = next_significant(tokens, i + 1);
      // In SELECT … INTO :b0 FROM t the INTO is followed by a bind, not a word, so the search goes
      // on to FROM and finds t.
      if (n < tokens.size() && tokens[n].type == Token::Type::word) {
        out.table = tokens[n].text;
        if (w == "into") {
          std::size_t p = next_significant(tokens, n + 1);
          if (p < tokens.size() && tokens[p].text == "(") {
            for (std::size_t c = p + 1; c < tokens.size() && tokens[c].text != ")"; ++c)
              if (tokens[c].type == Token::Type::word) out.columns.push_back(tokens[c].text);
          }
        }
        return;
      }
    }
  }
}

// Stands in the SQL for a sequence parameter until the parameters are numbered.
constexpr char sequence_mark = '\x01';

class Translator {
 public:
  Translator(std::string_view text, Dialect dialect, bool sequence_values = false)
      : tokens_(tokenize(text)), dialect_(dialect), sequence_values_(sequence_values) {
    out_.kind = classify(tokens_);
    // Has to come before the walk: sequence() looks up the column names gathered here.
    find_table(tokens_, out_);
  }

  // Good for one call per object, because the walk adds to out_. For a commit or rollback the kind
  // is the whole answer and sql stays empty.
  Translation translation() {
    if (out_.kind == StatementKind::commit_release || out_.kind == StatementKind::rollback_release)
      return out_;
    for (i_ = 0; i_ < tokens_.size(); ++i_) step();
    trim_trailing_space();
    number_sequence_parameters();
    return out_;
  }

 private:
  void step() {
    const Token& t = tokens_[i_];
    switch (t.type) {
      case Token::Type::bind:
        // Inputs and outputs draw on the same counter. For select a into :b0 from t where k = :b1,
        // outputs is {0}, inputs is {1}, and the SQL has the single parameter 1.
        out_.inputs.push_back(out_.occurrences++);
        out_.sql += parameter(out_.inputs.size());
        break;
      case Token::Type::word: {
        // Read before word() runs, because LIKE itself sets the flag there; tested afterwards, the
        // escape clause would land between LIKE and its pattern.
        const bool pattern = pattern_follows_;
        word(t.text);
        if (!pattern) return;
        break;
      }
      case Token::Type::space:
        out_.sql += t.text;
        return;
      default:
        follow_values_list(t.text);
        out_.sql += t.text;
    }
    if (pattern_follows_) {
      out_.sql += " escape ''";
      pattern_follows_ = false;
    }
  }

  // Which value of an INSERT's VALUES list the text has reached, so that a
  // sequence use knows the column it fills.
  void follow_values_list(const std::string& piece) {
    // Only commas at depth 1 separate values. In values (f(a, b), s.nextval) the comma inside f is
    // at depth 2, so s.nextval has index 1 and fills the second column.
    if (piece == "(") {
      if (++depth_ == 1 && values_next_) {
        in_values_ = true;
        value_index_ = 0;
      }
      values_next_ = false;
    } else if (piece == ")") {
      if (depth_-- == 1) in_values_ = false;
    } else if (piece == "," && in_values_ && depth_ == 1) {
      ++value_index_;
    }
  }

  void word(const std::string& w) {
    std::string l = lower(w);
    values_next_ = l == "values";
    // An INSERT's INTO is not caught here and is written out like other words.
    if (l == "into" && out_.kind == StatementKind::select_into) return into_list();
    if (l == "from") {
      std::size_t n = next_significant(tokens_, i_ + 1);
      if (n < tokens_.size() && equals_ci(tokens_[n].text, "dual")) {
        i_ = n;  // SELECT without FROM evaluates the expressions once
        trim_trailing_space();
        return;
      }
    }
    if (l == "sysdate") {
      // The time of the statement (PostgreSQL's localtimestamp would be the
      // transaction's start, one time for every row of a long run).
      out_.sql += dialect_ == Dialect::sqlite ? "respdb_sysdate()"
                                              : "CAST(statement_timestamp() AS timestamp(0))";
      return;
    }
    if (l == "like" && dialect_ == Dialect::postgresql) {
      // Oracle's LIKE knows no escape character unless the statement names
      // one; PostgreSQL's takes the backslash by default.
      out_.sql += w;
      pattern_follows_ = true;
      return;
    }
    if (l == "offset") {
      // OFFSET is a reserved word in PostgreSQL, so a column of that name needs the quotes.
      out_.sql += "\"offset\"";
      return;
    }
    if (l == "to_date" && dialect_ == Dialect::postgresql) {
      // PostgreSQL's own to_date takes day 0 or day 366 of a common year for
      // a date; Oracle's refuses them.
      out_.sql += "oracle.to_date";
      return;
    }
    if (l == "kronal.string2nominal") {
      out_.sql += dialect_ == Dialect::sqlite ? "kronal_string2nominal" : "kronal.string2nominal";
      return;
    }
    std::size_t dot = l.find('.');
    if (dot != std::string::npos) {
      std::string member = l.substr(dot + 1);
      if (member == "nextval" || member == "currval") return sequence(l.substr(0, dot), member == "nextval");
    }
    out_.sql += w;
  }

  void sequence(const std::string& name, bool next) {
    std::string column;
    // Without a column list, or outside VALUES, the column stays empty.
    if (in_values_ && value_index_ < out_.columns.size()) column = lower(out_.columns[value_index_]);
    if (dialect_ == Dialect::postgresql && !sequence_values_) {
      out_.sql += (next ? "nextval('" : "currval('") + name + "')";
      out_.sequences.push_back({name, next, 0, column});
      return;
    }
    pending_sequences_.push_back({name, next, 0, column});
    // The mark holds the place; pending_sequences_ keeps the uses in the same order as their
    // marks.
    out_.sql += sequence_mark;
  }

  // INTO :bA,:bB … : the outputs, removed from the SQL.
  void into_list() {
    std::size_t n = next_significant(tokens_, i_ + 1);
    while (n < tokens_.size() && tokens_[n].type == Token::Type::bind) {
      out_.outputs.push_back(out_.occurrences++);
      std::size_t after = next_significant(tokens_, n + 1);
      if (after < tokens_.size() && tokens_[after].text == ",") {
        n = next_significant(tokens_, after + 1);
      } else {
        n = after;
        break;
      }
    }
    // Left on the last consumed piece, because the loop in translation() steps forward once more.
    i_ = n - 1;
    trim_trailing_space();
  }

  // The number is written out since parameters needn't appear in ascending order.
  std::string parameter(std::size_t number) const {
    std::string text(1, dialect_ == Dialect::sqlite ? '?' : '$');
    return text.append(std::to_string(number));
  }

  void trim_trailing_space() {
    while (!out_.sql.empty() && out_.sql.back() == ' ') out_.sql.pop_back();
    if (i_ + 1 >= tokens_.size() || out_.sql.empty()) return;
    // Keep one blank between the pieces on either side of what was removed.
    std::size_t n = next_significant(tokens_, i_ + 1);
    if (n < tokens_.size()) {
      const std::string& next = tokens_[n].text;
      if (next != ")" && next != "," && next != ";") out_.sql += ' ';
      i_ = n - 1;
    }
  }

  // The client's sequence parameters come after the statement's binds, so
  // they are numbered once the whole text is known.
  void number_sequence_parameters() {
    // For values (s.nextval, :b0) the bind is parameter 1 and the sequence value parameter 2,
    // which gives (?2, ?1) on SQLite.
    std::size_t next_parameter = out_.inputs.size();
    std::string sql;
    std::size_t k = 0;
    for (char c : out_.sql) {
      if (c == sequence_mark) {
        SequenceUse use = pending_sequences_.at(k++);
        use.parameter = ++next_parameter;
        sql += parameter(use.parameter);
        out_.sequences.push_back(use);
      } else {
        sql += c;
      }
    }
    out_.sql = std::move(sql);
  }

 private:
  std::vector<Token> tokens_;
  Dialect dialect_;
  bool sequence_values_;
  Translation out_;
  // The piece being translated; into_list(), word() and trim_trailing_space() move it ahead to
  // skip pieces.
  std::size_t i_ = 0;
  bool pattern_follows_ = false;
  std::vector<SequenceUse> pending_sequences_;
  int depth_ = 0;
  bool values_next_ = false, in_values_ = false;
  std::size_t value_index_ = 0;
};

}  // namespace

Translation translate(std::string_view text, Dialect dialect) {
  return Translator(text, dialect).translation();
}

// Here s.nextval becomes a numbered parameter such as $2, where translate() writes nextval('s')
// into the SQL.
Translation translate_with_sequence_values(std::string_view text) {
  return Translator(text, Dialect::postgresql, true).translation();
}

}  // namespace respdb::db
