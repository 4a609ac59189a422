#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sql/parser/DavSqlToken.h"
#include "utils/error/KelExcept.h"

namespace keldb {

// Turns SQL text into tokens, and tokens into statements. Errors are DbDescErrors that name the row and column:
// kUnknownToken for text that is no token and for a block without its END, kBadObjectName for an open quote, and
// kBadStatementEnd for a function call without its parentheses. Not thread-safe.
class DavSqlParser {
 public:
  // Appends the statements of a whole text, which begins at the given column and row. After an error nothing has been
  // appended.
  void Parse(std::string_view text, SqlStatementList& statements, int32_t startColumn = 1, int32_t startRow = 1);

  // Reads a copy of the text one statement at a time. ParseText answers no tokens when the text is used up, and no
  // closing ";" when the text has none.
  void SetText(std::string_view text);
  SqlStatement ParseText();

  // Whether all of the text has been read. An error there says that the text stops too early, not that it is wrong.
  bool isAtEnd() const { return position_ >= text_.size(); }

  void Reset();

  // Cuts the tokens at every ";" outside a block and appends the pieces. A last piece without a ";" is given one.
  static void SplitStatements(Cursor first, Cursor end, SqlStatementList& statements);

  // Moves `index` past the next `wanted` in the text, or raises kBadFieldOperation with the message.
  void SkipTo(size_t& index, std::string_view text, char wanted, std::string_view message) const;

  [[noreturn]] void ThrowSyntaxError(CodeAt code, std::string_view text) const;

 private:
  // The change in the number of open blocks that the token makes after the tokens before it.
  static int TrackBlock(const DavSqlToken& token, const SqlStatement& before);

  void TokenizeStatement();
  void ReadNext();

  // A reader answers whether it took something. Those that look at a word are given it in upper case.
  bool SkipBlanks();
  bool SkipComment();
  bool ReadString();
  bool ReadQuotedName();
  bool ReadPunctuation();
  bool ReadOperator(std::string_view word);
  bool ReadKeywordPhrase(std::string_view word);
  bool ParseFunctionCall(std::string_view word);
  bool ReadNumber(std::string_view word);
  bool ReadWord(std::string_view word);

  // The length of the rest of the text from its "(" at `open` through the matching ")".
  size_t ArgumentsLength(size_t open, std::string_view function) const;

  bool HasMore() const { return position_ < text_.size() || blockDepth_ != 0; }
  std::string_view Rest() const { return std::string_view(text_).substr(position_); }
  char Peek(size_t ahead = 0) const { return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0'; }
  size_t WordEnd(size_t from) const;
  void Advance(size_t count);

  // Adds a token at the current position, then moves on by `length` characters.
  void Take(TokenKind kind, std::string text, size_t length);
  void Take(TokenKind kind, std::string_view text, size_t length) { Take(kind, std::string(text), length); }

  std::string text_;
  size_t position_ = 0;
  int32_t row_ = 1;
  int32_t column_ = 1;
  int blockDepth_ = 0;
  SqlStatement tokens_;
  std::string word_;  // The word at the position in upper case, kept so that its room is reused.
};

}  // namespace keldb
