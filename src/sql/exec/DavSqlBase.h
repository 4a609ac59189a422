#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/SqlResult.h"
#include "sql/exec/DavSqlCondition.h"
#include "sql/exec/Expression.h"
#include "sql/exec/SoleMatch.h"
#include "sql/exec/SqlError.h"
#include "sql/exec/SqlValue.h"

namespace keldb {

class DavFileImport;
class DavFld;
class DavView;
class DbDescMap;
class SqlSession;

// What all statements have in common: walking tokens, resolving names, conditions, values, and the query itself.
//
// A statement always ends in ";", and only the dispatcher steps past it. A cursor that a handler holds can therefore
// always be read. Errors are DbDescErrors, most of them SqlErrors.
class DavSqlBase {
 public:
  DavSqlBase(const DavSqlBase&) = delete;
  DavSqlBase& operator=(const DavSqlBase&) = delete;

  DavFileImport& GetRunner() const { return runner_; }

 protected:
  // What a value is wanted for.
  struct ValueUse {
    // The field that takes the value or is compared with it. It decides the form of a date.
    const DavFld* target = nullptr;
    // A value that is worked out once for all rows cannot depend on their fields.
    bool perRow = true;
    // The number of function calls around the value.
    int depth = 0;
  };

  explicit DavSqlBase(DavFileImport& runner);
  ~DavSqlBase() = default;

  // Forgets everything about the statement before.
  void BeginStatement(const SqlStatementList& statements, size_t index);

  // A row count text has a "%i" that is filled in when the text is read. Any other text is taken as it is.
  void SetResultText(std::string text);
  void SetRowCountText(std::string text);

  SqlSession& session() const;
  DbDescMap& databases() const;

  // The pseudo columns.
  bool IsFound() const;
  bool IsNotFound() const { return !IsFound(); }
  int32_t GetRowCount() const;

  // Tokens.

  // Steps past the token when it is that word, and answers whether it did and another token follows.
  bool AcceptKeyword(Cursor& cursor, std::string_view keyword) const;
  // Raises kBadStatementEnd on the last token.
  void NextToken(Cursor& cursor) const;
  // The token's text, before NextToken.
  std::string_view TakeToken(Cursor& cursor) const;
  // Raises kUnknownToken unless the cursor stands on ";". A statement asks this before it changes anything.
  static void ExpectEnd(Cursor cursor);
  // The first token that is this word, or `end`.
  static Cursor FindNamedItem(Cursor first, Cursor end, std::string_view word);
  // The closing words of the first `opening` keyword, passing over the blocks nested after it; or `end`.
  static Cursor SkipBlock(Cursor first, Cursor end, std::string_view opening,
                          std::initializer_list<std::string_view> closing);

  // Names. A bare field is looked for in the statement's tables, a bare table in every open tablespace.

  // The non-empty pieces between the points, in upper case.
  static std::vector<std::string> Tokenize(std::string_view name);
  std::string ResolveTablespace(std::string_view name, Cursor token) const;
  SoleMatch<SqlTableName> MatchTables(const std::vector<std::string>& parts) const;
  SqlTableName ResolveTable(std::string_view name, Cursor token) const;
  SqlFieldName ResolveField(std::string_view name, Cursor token) const;
  // The field that the token names; nothing for a literal, a loop's field and a word that is no field. An ambiguous
  // name still raises, since reading it as a text would select other rows than were meant.
  std::optional<SqlFieldName> TryResolveField(Cursor token) const;

  // Conditions.

  // Reads the conditions from `cursor` up to `end` into `conditions_`. Raises kMissingCondition when there is none.
  void ParseWhere(Cursor cursor, Cursor end);
  // Fills the view with the rows that meet every condition, and sets FOUND and ROWCOUNT.
  void ApplyWhere();

  // Values.

  std::string EvaluateExpression(const Expression& expression, const ValueUse& use);
  std::string EvaluateExpression(Cursor first, Cursor end);
  // The same for a field, in which a lone NULL is the cleared value: the empty text.
  std::string EvaluateForField(const Expression& expression, const ValueUse& use);
  // Whether the token is a number or a string that stands for itself, so that as a whole value it needs neither parsing
  // nor evaluation. A string of the form S.NEXTVAL names a sequence, and a number with a point could name a loop's
  // field.
  static bool StandsForItself(const DavSqlToken& token);

  // The query, from the token after SELECT, in an empty view. Leaves the cursor on ORDER or ";".
  void Select(Cursor& cursor);

  const SqlStatementList* statements_ = nullptr;  // Holds the statement, and with it the texts of its tokens.
  Cursor begin_ = nullptr;
  Cursor end_ = nullptr;  // One past the statement's ";".
  std::vector<SqlTableName> tables_;
  std::vector<DavSqlCondition> conditions_;

  std::shared_ptr<DavView> view_;  // Null while the statement names no table.
  std::string currentTable_;       // The view's result table.
  std::vector<ResultColumn> resultRows_;
  int32_t rowCount_ = 0;
  std::string resultText_;
  bool countsRows_ = false;

 private:
  SoleMatch<SqlFieldName> MatchFields(const std::vector<std::string>& parts) const;

  // `condition` is the WHERE or ON token, or `end` when there is none.
  void ParseFrom(Cursor cursor, Cursor condition, Cursor end);
  void BuildJoinTree(Cursor conditionStart);
  void ParseSelectList(Cursor cursor, Cursor end);
  void SelectServerParams(Cursor cursor, Cursor end);

  void ParseCondition(Cursor& cursor, Cursor end);
  DavSqlOperand ParseOperand(Cursor& cursor, Cursor end) const;
  void AddCondition(DavSqlCondition condition);
  RowCondition ToRowCondition(const DavSqlCondition& condition);

  SqlValue EvaluateOperand(Cursor token, const ValueUse& use);
  SqlValue ReadField(const SqlFieldName& name, Cursor token, const ValueUse& use) const;
  std::string ReadVariable(Cursor token) const;
  // The sequence that a text of the form S.NEXTVAL names.
  static std::optional<std::string> IsNextval(std::string_view text);
  std::string NextSequenceValue(const std::string& sequence, Cursor token) const;
  // The view of the loop that a text of the form LOOP.FIELD names, or null.
  DavView* ResolveViewReference(std::string_view text) const;

  std::string EvaluateFunction(Cursor token, const ValueUse& use);
  std::vector<std::string> EvaluateArguments(Cursor call, ValueUse use);
  std::string EvaluateArgument(Cursor token, const ValueUse& use);
  std::string CurrentUser() const;

  DavFileImport& runner_;
};

}  // namespace keldb
