#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sql/parser/DavSqlToken.h"
#include "utils/error/KelExcept.h"

namespace keldb {

struct SqlOperatorEntry;

// Turns SQL text into tokens, and tokens into statements. A token's row and column are those of its first character.
// Errors are DbDescErrors that name the row and column: kUnknownToken for text that is no token and for a block without
// its END, kBadObjectName for a quote or a /* comment that is not closed (at its opening), and kBadStatementEnd for a
// function call without its parentheses. Not thread-safe.
class DavSqlParser {
 public:
  // Appends the statements of a whole text, which begins at the given column and row. After an error nothing has been
  // appended.
  void Parse(std::string_view text, SqlStatementList& statements, int32_t startColumn = 1, int32_t startRow = 1);

  // Makes the list hold the statements of a whole text in place of what it held. The statements and tokens already
  // there lend their room to the new ones, so that a list parsed again for texts of the same shape allocates nothing.
  // After an error the list is empty.
  void Reparse(std::string_view text, SqlStatementList& statements);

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
  [[noreturn]] static void ThrowSyntaxError(CodeAt code, std::string_view text, int32_t row, int32_t column);
  [[noreturn]] void ThrowUnclosed(CodeAt code, std::string_view text);

  // The change in the number of open blocks that a keyword makes after the token before it, if there is one.
  static int TrackBlock(std::string_view keyword, const DavSqlToken* previous);
  static int TrackBlock(const DavSqlToken& token, const SqlStatement& before);

  void Start(std::string_view text, int32_t startColumn, int32_t startRow);
  // Parses the rest of the text into the list from `first` on, and leaves it as long as the statements read.
  void ParseFrom(SqlStatementList& statements, size_t first);
  // Reads one statement into `tokens`, over the tokens that are there.
  void TokenizeStatement(SqlStatement& tokens);
  void ReadNext();
  void ReadWordToken();

  // A reader of a token that its first character marks takes it; the others answer whether they took something. Those
  // that look at a word are given it in upper case, as the text of the token begun.
  void SkipBlanks();
  bool SkipComment();
  void ReadString();
  void ReadQuotedName();
  void ReadPunctuation();
  bool ReadOperator(std::string_view word, const SqlOperatorEntry* entry);
  bool ReadKeywordPhrase(std::string_view word, bool keyword);
  bool ParseFunctionCall(std::string_view word);
  bool ReadNumber(std::string_view word);
  bool ReadWord(std::string_view word, bool keyword, const SqlOperatorEntry* entry);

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

  // Begins the next token: its text, empty, in the room of a token that was there before when there is one.
  std::string& StartToken();
  std::string& PendingText() { return (*tokens_)[taken_].text; }
  // Adds the pending token at the current position, then moves on by `length` characters, which hold no line break:
  // a word, a sign, or the closing quote.
  void Take(TokenKind kind, size_t length);
  void Take(TokenKind kind, std::string_view text, size_t length);
  const DavSqlToken* LastToken() const { return taken_ == 0 ? nullptr : &(*tokens_)[taken_ - 1]; }

  std::string_view text_;
  std::string copy_;  // What SetText was given.
  size_t position_ = 0;
  int32_t row_ = 1;
  int32_t column_ = 1;
  int blockDepth_ = 0;
  // Just after the last token read.
  int32_t lastEndRow_ = 1;
  int32_t lastEndColumn_ = 1;
  // The statement being read. Its first `taken_` tokens are read; those after them are room for the next.
  SqlStatement* tokens_ = nullptr;
  size_t taken_ = 0;
  SqlStatement read_;  // Where ParseText reads.
};

}  // namespace keldb
