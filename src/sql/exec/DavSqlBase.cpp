/*
 * Walks the tokens of one statement and resolves the names in it to tables and fields of the
 * session's databases. BeginStatement comes first, as it sets the token range and clears what the
 * statement before had gathered. A name is cut into upper-case pieces, which are matched against
 * the open descriptions; the Resolve methods turn a missing or ambiguous match into an error at
 * the token's row and column. Bare field names are searched in tables_ alone, so the statement's
 * tables must be gathered before its fields are resolved.
 */
#include "sql/exec/DavSqlBase.h"

#include <algorithm>
#include <utility>

#include "sql/DavFileImport.h"
#include "sql/exec/SqlSession.h"
#include "tablelib/DbDescMap.h"

namespace keldb {
namespace {

// The length is compared first, so that the words are not matched against tokens past the end.
bool MatchWords(Cursor first, Cursor end, std::initializer_list<std::string_view> words) {
  return end - first >= std::ssize(words) &&
         std::equal(words.begin(), words.end(), first, [](auto word, const auto& token) { return token.Is(word); });
}

bool IsBlockEnd(Cursor token) { return token->Is("END"); }

// The IF of END IF and the LOOP of END LOOP start nothing.
bool IsBlockStart(Cursor token) {
  return token->Is("BEGIN") || ((token->Is("IF") || token->Is("LOOP")) && !IsBlockEnd(token - 1));
}

std::string JoinName(const std::vector<std::string>& parts) {
  std::string name;
  for (const std::string& part : parts) name.append(name.empty() ? "" : ".").append(part);
  return name;
}

}  // namespace

DavSqlBase::DavSqlBase(DavFileImport& runner) : runner_(runner) {}

// Keeps a pointer to the list and cursors into it, so the list must stay alive and unchanged while
// the statement runs. The session's found and rowCount are left alone, which lets this statement
// still ask about the outcome of the one before.
void DavSqlBase::BeginStatement(const SqlStatementList& statements, size_t index) {
  statements_ = &statements;
  begin_ = statements[index].begin();
  end_ = statements[index].end();
  tables_.clear();
  conditions_.clear();
  view_.reset();
  currentTable_.clear();
  resultRows_.clear();
  rowCount_ = 0;
  SetResultText("");
}

// The flag changes together with the text, so that a "%i" that happens to stand in an ordinary
// text is not taken for the place of a row count.
void DavSqlBase::SetResultText(std::string text) {
  resultText_ = std::move(text);
  countsRows_ = false;
}

void DavSqlBase::SetRowCountText(std::string text) {
  resultText_ = std::move(text);
  countsRows_ = true;
}

SqlSession& DavSqlBase::session() const { return runner_.session(); }

DbDescMap& DavSqlBase::databases() const { return session().login.databases; }

// When the word is the last token, the answer is false although the cursor has moved on to end_,
// where it must not be read.
bool DavSqlBase::AcceptKeyword(Cursor& cursor, std::string_view keyword) const {
  return cursor != end_ && cursor->Is(keyword) && ++cursor != end_;
}

// The cursor may come to stand on the last token but not go past it. In "A ;" the step from A
// succeeds and the step from ";" raises, so a handler needs no end check of its own before it
// reads.
void DavSqlBase::NextToken(Cursor& cursor) const {
  const Cursor last = end_ - 1;
  if (cursor >= last) ThrowRowColumnError(kBadStatementEnd, last->text, last);
  ++cursor;
}

std::string_view DavSqlBase::TakeToken(Cursor& cursor) const {
  const std::string_view text = cursor->text;
  NextToken(cursor);
  return text;
}

void DavSqlBase::ExpectEnd(Cursor cursor) {
  if (!cursor->Is(";")) ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
}

Cursor DavSqlBase::FindNamedItem(Cursor first, Cursor end, std::string_view word) {
  return std::find_if(first, end, [word](const DavSqlToken& token) { return token.Is(word); });
}

// Counts the depth of blocks after the opening word and accepts the closing words at depth 0 only.
// For IF closed by END IF, in "IF a THEN BEGIN b; END; END IF" the BEGIN raises the depth to 1,
// the first END brings it back to 0, and the second END matches together with its IF.
Cursor DavSqlBase::SkipBlock(Cursor first, Cursor end, std::string_view opening,
                             std::initializer_list<std::string_view> closing) {
  const Cursor start = FindNamedItem(first, end, opening);
  if (start == end) return end;
  int nested = 0;
  for (Cursor token = start + 1; token != end && nested >= 0; ++token) {
    // Tested before the counting, since the closing words may themselves begin with END. An END
    // that does not match at depth 0 takes the depth to -1 and stops the search, so closing words
    // that belong to a later block are not found.
    if (nested == 0 && MatchWords(token, end, closing)) return token;
    if (IsBlockStart(token)) ++nested;
    if (IsBlockEnd(token)) --nested;
  }
  return end;
}

// Most names in a statement are bare, and a bare name is its one piece.
std::vector<std::string> DavSqlBase::Tokenize(std::string_view name) {
  if (!name.empty() && name.find('.') == kNpos) return {ToUpper(name)};
  return DbDescMap::SplitName(name);
}

std::string DavSqlBase::ResolveTablespace(std::string_view name, Cursor token) const {
  if (!databases().Contains(name)) ThrowRowColumnError(kTablespaceUnavailable, name, token);
  // Answers the name as the description holds it, not as the statement wrote it.
  return databases().Find(name).GetDbName();
}

// A bare table name is tried in every tablespace, so the order of the map does not silently decide
// between two tables of the same name.
SoleMatch<SqlTableName> DavSqlBase::MatchTables(const std::vector<std::string>& parts) const {
  const DbDescMap& map = databases();
  SoleMatch<SqlTableName> matches;
  if (parts.size() == 1) {
    for (int32_t index = 0; index < map.GetCount(); ++index) {
      if (map.GetAt(index).HasTable(parts[0])) matches.Add({map.GetAt(index).GetDbName(), parts[0]});
    }
  } else if (parts.size() == 2 && map.HasTable(parts[0], parts[1])) {
    matches.Add({parts[0], parts[1]});
  }
  return matches;
}

SqlTableName DavSqlBase::ResolveTable(std::string_view name, Cursor token) const {
  const std::vector<std::string> parts = Tokenize(name);
  if (parts.empty() || parts.size() > 2) ThrowRowColumnError(kEmptyFrom, "", token);
  SoleMatch<SqlTableName> matches = MatchTables(parts);
  if (matches.ambiguous) ThrowRowColumnError(kAmbiguousTableName, parts[0], token);
  if (!matches.first.has_value()) {
    const std::string tablespace = parts.size() == 2 ? parts[0] : std::string();
    ThrowRowColumnError(kTableUnavailable, databases().UnknownTable(tablespace, parts.back()).words, token);
  }
  return std::move(*matches.first);
}

// Two pieces mean table and field, not tablespace and table, and are tried in every tablespace,
// whether or not the statement names that table. No pieces, or more than three, match nothing.
SoleMatch<SqlFieldName> DavSqlBase::MatchFields(const std::vector<std::string>& parts) const {
  const DbDescMap& map = databases();
  SoleMatch<SqlFieldName> matches;
  const auto consider = [&](const DbDesc& database, const std::string& table) {
    if (database.HasField(table, parts.back())) matches.Add({{database.GetDbName(), table}, parts.back()});
  };
  if (parts.size() == 1) {
    for (const SqlTableName& name : tables_) consider(map.Get(name.tablespace), name.table);
  } else if (parts.size() == 2) {
    for (int32_t index = 0; index < map.GetCount(); ++index) consider(map.GetAt(index), parts[0]);
  } else if (parts.size() == 3 && map.Contains(parts[0])) {
    consider(map.Get(parts[0]), parts[1]);
  }
  return matches;
}

SqlFieldName DavSqlBase::ResolveField(std::string_view name, Cursor token) const {
  const std::vector<std::string> parts = Tokenize(name);
  SoleMatch<SqlFieldName> matches = MatchFields(parts);
  if (matches.ambiguous) ThrowRowColumnError(kAmbiguousFieldName, parts.back(), token);
  if (!matches.first.has_value()) {
    // With one to three pieces the message shows the name as it was looked up, in upper case;
    // otherwise it shows the name as written.
    ThrowRowColumnError(kFieldUnavailable, parts.empty() || parts.size() > 3 ? name : JoinName(parts), token);
  }
  return std::move(*matches.first);
}

// Unlike ResolveField, a name that matches nothing is an empty answer here and not an error. Other
// kinds of token, such as strings and numbers, are turned away before any lookup.
std::optional<SqlFieldName> DavSqlBase::TryResolveField(Cursor token) const {
  if (token->kind != TokenKind::kWord && token->kind != TokenKind::kQuotedName) return std::nullopt;
  const std::vector<std::string> parts = Tokenize(token->text);
  // A loop may have the name of a table. The name then means the table only in statements on that table.
  if (parts.size() == 2 && ResolveViewReference(token->text) != nullptr &&
      std::ranges::find(tables_, parts[0], &SqlTableName::table) == tables_.end()) {
    // With a loop C running, C.ID is the loop's value in a statement on ORDERS, but a field once C
    // is among the statement's own tables.
    return std::nullopt;
  }
  SoleMatch<SqlFieldName> matches = MatchFields(parts);
  if (matches.ambiguous) ThrowRowColumnError(kAmbiguousFieldName, parts.back(), token);
  return std::move(matches.first);
}

}  // namespace keldb
