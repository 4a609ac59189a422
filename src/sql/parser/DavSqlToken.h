#pragma once

#include <cstdint>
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

// One token of an SQL text. Rows and columns count from 1.
struct DavSqlToken {
  // Whether the token is this word or sign of the dialect, in any letter case. What stood in quotes is data and never
  // syntax, whatever it spells.
  bool Is(std::string_view syntax) const { return !IsQuoted() && EqualsNoCase(text, syntax); }
  bool IsQuoted() const { return kind == TokenKind::kString || kind == TokenKind::kQuotedName; }

  std::string text;
  int32_t row = 0;
  int32_t column = 0;
  TokenKind kind = TokenKind::kWord;
};

// The tokens of one statement, the last of which is ";". A whole IF, FOR or BEGIN block is one statement.
using SqlStatement = std::vector<DavSqlToken>;
using SqlStatementList = std::vector<SqlStatement>;

// A position in a statement.
using Cursor = const DavSqlToken*;

}  // namespace keldb
