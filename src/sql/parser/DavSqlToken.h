#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utils/text/Strings.h"

namespace keldb {

enum class TokenKind : uint8_t {
  kWord,         // A name, or a number that is not of kind kNumber, such as a single digit. As written.
  kKeyword,      // In upper case.
  kString,       // Without its quotes and escapes.
  kNumber,       // At least two digits and at most one point.
  kOperator,     // In upper case.
  kFunction,     // The name in upper case, then the parenthesised arguments as written.
  kQuotedName,   // In upper case, without its quotes.
  kPunctuation,  // One of , ; ( )
};

// One token of an SQL text. Rows and columns count from 1. A word stands at the column just after it, a string and a
// quoted name at their closing quote, every other token at its first character.
//
// The token holds no text of its own: its text lies in the SQL text it was read from, in the dialect's vocabulary, or
// in the room its statement list keeps for the tokens that read otherwise than they are written. So a token costs the
// same whatever its length, and the tokens of a text take a small multiple of it.
struct DavSqlToken {
  // Whether the token is this word or sign of the dialect, in any letter case. What stood in quotes is data and never
  // syntax, whatever it spells.
  bool Is(std::string_view syntax) const { return !IsQuoted() && EqualsNoCase(text, syntax); }
  bool IsQuoted() const { return kind == TokenKind::kString || kind == TokenKind::kQuotedName; }

  std::string_view text;
  int32_t row = 0;
  int32_t column = 0;
  TokenKind kind = TokenKind::kWord;
};

// A position in a statement.
using Cursor = const DavSqlToken*;

// The tokens of one statement, the last of which is ";". A whole IF, FOR or BEGIN block is one statement. Only the
// SqlStatementList that keeps the texts its tokens point into holds one, and hands it out to be read, never to be kept:
// so no statement outlives its text.
class SqlStatement {
 public:
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  SqlStatement(SqlStatement&&) noexcept = default;
  SqlStatement& operator=(SqlStatement&&) noexcept = default;
  ~SqlStatement() = default;

  Cursor begin() const { return tokens_.data(); }
  Cursor end() const { return tokens_.data() + tokens_.size(); }
  Cursor data() const { return tokens_.data(); }
  size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const DavSqlToken& front() const { return tokens_.front(); }
  const DavSqlToken& back() const { return tokens_.back(); }
  const DavSqlToken& operator[](size_t index) const { return tokens_[index]; }

 private:
  friend class DavSqlParser;
  friend class SqlStatementList;

  SqlStatement() = default;
  SqlStatement Copy() const {
    SqlStatement copy;
    copy.tokens_ = tokens_;
    return copy;
  }

  std::vector<DavSqlToken> tokens_;
};

// Where the tokens of one SQL text keep their texts: a copy of the text, and the texts of the tokens that read
// otherwise than they are written (a string without its escapes, a name in upper case). Each of those is no longer than
// what it was read from, so the second part never takes more than the text.
class SqlTextRoom {
 public:
  explicit SqlTextRoom(std::string_view text) : text_(text) {}
  SqlTextRoom(const SqlTextRoom&) = delete;
  SqlTextRoom& operator=(const SqlTextRoom&) = delete;

  std::string_view text() const { return text_; }

  // Keeps the text of a token, and answers where it lies. The token is no longer than the characters it was read from,
  // and no two tokens are read from the same characters.
  std::string_view Keep(std::string_view token);

 private:
  const std::string text_;
  std::unique_ptr<char[]> kept_;  // Of the text's size, from the first token that needs it.
  size_t used_ = 0;
};

// Statements in text order, and the rooms that their tokens point into: the one way to hold tokens. A copy shares the
// rooms. Only the parser fills a list.
class SqlStatementList {
 public:
  using const_iterator = std::vector<SqlStatement>::const_iterator;

  SqlStatementList() = default;
  SqlStatementList(const SqlStatementList& other) : rooms_(other.rooms_) { CopyStatements(other); }
  SqlStatementList& operator=(const SqlStatementList& other) {
    if (this != &other) {
      statements_.clear();
      CopyStatements(other);
      rooms_ = other.rooms_;
    }
    return *this;
  }
  SqlStatementList(SqlStatementList&&) noexcept = default;
  SqlStatementList& operator=(SqlStatementList&&) noexcept = default;
  ~SqlStatementList() = default;

  const_iterator begin() const { return statements_.begin(); }
  const_iterator end() const { return statements_.end(); }
  size_t size() const { return statements_.size(); }
  bool empty() const { return statements_.empty(); }
  const SqlStatement& front() const { return statements_.front(); }
  const SqlStatement& operator[](size_t index) const { return statements_[index]; }

  // The statement at `index` alone, in a list that shares this one's rooms.
  SqlStatementList One(size_t index) const {
    SqlStatementList one;
    one.statements_.push_back(statements_[index].Copy());
    one.rooms_ = rooms_;
    return one;
  }

 private:
  friend class DavSqlParser;

  void CopyStatements(const SqlStatementList& other) {
    statements_.reserve(other.size());
    for (const SqlStatement& statement : other) statements_.push_back(statement.Copy());
  }

  std::vector<SqlStatement> statements_;
  std::vector<std::shared_ptr<const SqlTextRoom>> rooms_;
};

}  // namespace keldb
