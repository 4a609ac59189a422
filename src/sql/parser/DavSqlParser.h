#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "sql/parser/DavSqlToken.h"
#include "utils/error/KelExcept.h"

namespace keldb {

struct SqlOperatorEntry;

// Turns SQL text into tokens, and tokens into statements. Errors are DbDescErrors that name the row and column:
// kUnknownToken for text that is no token and for a block without its END, kBadObjectName for a quote or a /* comment
// that is not closed (at its opening), and kBadStatementEnd for a function call without its parentheses. Not
// thread-safe.
class DavSqlParser {
 public:
  // A parse takes up to this many bytes for each byte of its text, the list's and the tokens' together, at its peak: a
  // statement or a token in every byte is the most (the benchmark's sql_parse measures it).
  static constexpr size_t kBytesPerTextByte = 80;

  // Appends the statements of a whole text, which begins at the given column and row, and keeps a copy of the text in
  // the list for their tokens. After an error nothing has been appended.
  void Parse(std::string_view text, SqlStatementList& statements, int32_t startColumn = 1, int32_t startRow = 1);

  // Makes the list hold the statements of a whole text in place of what it held. The statements and tokens already
  // there lend their room to the new ones, so that a list parsed again for texts of the same shape allocates nothing.
  // After an error the list is empty.
  void Reparse(std::string_view text, SqlStatementList& statements);

  // Reads a copy of the text one statement at a time. ParseText answers a list of the next statement, which shares the
  // copy, or an empty list when the text is used up; the statement has no closing ";" when the text has none.
  void SetText(std::string_view text);
  SqlStatementList ParseText();

  // Whether all of the text has been read. An error there says that the text stops too early, not that it is wrong.
  bool isAtEnd() const { return position_ >= text_.size(); }

  void Reset();

  // Cuts the tokens from `first` to `end`, which lie in one of `owner`'s statements, at every ";" outside a block, into
  // a list that shares `owner`'s rooms. A last piece without a ";" is given one.
  static SqlStatementList SplitStatements(const SqlStatementList& owner, Cursor first, Cursor end);

  // Moves `index` past the next `wanted` in the text, or raises kBadFieldOperation with the message.
  void SkipTo(size_t& index, std::string_view text, char wanted, std::string_view message) const;

  [[noreturn]] void ThrowSyntaxError(CodeAt code, std::string_view text) const;

 private:
  [[noreturn]] static void ThrowSyntaxError(CodeAt code, std::string_view text, int32_t row, int32_t column);
  [[noreturn]] void ThrowUnclosed(CodeAt code, std::string_view text);

  // The change in the number of open blocks that a keyword makes after the token before it, if there is one.
  static int TrackBlock(std::string_view keyword, const DavSqlToken* previous);
  static int TrackBlock(const DavSqlToken& token, const SqlStatement& before);

  void Start(std::string_view text, int32_t startColumn, int32_t startRow);
  // Parses the rest of the text into the list from `first` on, and leaves it as long as the statements read.
  void ParseFrom(SqlStatementList& list, size_t first);
  // Reads one statement into `tokens`, which are given exactly its room, or keep theirs when it is enough. A statement
  // that the text ends without its ";" is given one, or left as written.
  enum class Ending { kTerminated, kAsWritten };
  void TokenizeStatement(SqlStatement& tokens, Ending ending);
  void ReadNext();
  void ReadWordToken();

  // A reader of a token that its first character marks takes it; the others answer whether they took something. Those
  // that look at a word are given it as written and in upper case.
  void SkipBlanks();
  bool SkipComment();
  void ReadString();
  void ReadQuotedName();
  void ReadPunctuation();
  bool ReadOperator(std::string_view word, const SqlOperatorEntry* entry);
  bool ReadKeywordPhrase(std::string_view word, std::string_view keyword);
  bool ParseFunctionCall(std::string_view written, std::string_view word);
  bool ReadNumber(std::string_view written);
  bool ReadWord(std::string_view word, std::string_view keyword, const SqlOperatorEntry* entry);

  // The length of the rest of the text from its "(" at `open` through the matching ")".
  size_t ArgumentsLength(size_t open, std::string_view function) const;

  bool HasMore() const { return position_ < text_.size() || blockDepth_ != 0; }
  std::string_view Rest() const { return text_.substr(position_); }
  char Peek(size_t ahead = 0) const { return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0'; }
  size_t WordEnd(size_t from) const;
  void Advance(size_t count);
  // Moves on over characters that hold no line break.
  void AdvanceInLine(size_t count) {
    column_ += static_cast<int32_t>(count);
    position_ += count;
  }

  // The text of a token that reads as `read` and was read from `written`: the written one where they are the same,
  // else a copy in the room of the text.
  std::string_view Kept(std::string_view read, std::string_view written);
  // Adds a token at the current row and the column given.
  void Add(TokenKind kind, std::string_view text, int32_t column);
  void Append(const DavSqlToken& token);
  // Adds a token at the current position, then moves on by `length` characters, which hold no line break.
  void Take(TokenKind kind, std::string_view text, size_t length);
  const DavSqlToken* LastToken() const { return taken_ == 0 ? nullptr : &read_[taken_ - 1]; }

  std::shared_ptr<SqlTextRoom> room_;  // Holds the text being read.
  std::string_view text_;
  size_t position_ = 0;
  int32_t row_ = 1;
  int32_t column_ = 1;
  int blockDepth_ = 0;
  // The statement being read: its first `taken_` tokens; those after them are room for the next. In blocks, so that
  // a long statement grows without copies, and it and its copy take no more than twice its tokens.
  std::deque<DavSqlToken> read_;
  size_t taken_ = 0;
  std::string upper_;  // The word being read, in upper case, or the text of the string.
};

}  // namespace keldb
