#include "sql/parser/DavSqlParser.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "sql/parser/Vocabulary.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

constexpr char kStringQuote = '\'';
constexpr char kNameQuote = '"';
constexpr char kEscape = '\\';
constexpr std::string_view kNewRow = ":NEW";
constexpr size_t kExcerptLength = 20;

// The vocabulary is ASCII, and must be recognised whatever the current locale is.
void AssignUpperAscii(std::string& upper, std::string_view text) {
  upper.assign(text);
  for (char& c : upper) c = ToUpperAscii(c);
}

bool IsLetterOrDigit(char c) { return IsAsciiDigit(c) || (ToUpperAscii(c) >= 'A' && ToUpperAscii(c) <= 'Z'); }

// The position of the quote that closes the one at `open`, or the size of the text. Inside a string an escape takes
// the character after it, a quote too. Both searches look only up to the next quote, so a long text of short strings
// is read once.
size_t ClosingQuote(std::string_view text, size_t open) {
  const char quote = text[open];
  size_t at = open + 1;
  size_t found = text.find(quote, at);
  while (found != kNpos && quote == kStringQuote) {
    const size_t escape = text.substr(0, found).find(kEscape, at);
    if (escape == kNpos) break;
    at = escape + 2;
    if (at > found) found = text.find(quote, at);
  }
  return std::min(found, text.size());
}

// Where the text lacks it, the ";" stands just after the last token.
DavSqlToken Terminator(const DavSqlToken& last) { return {";", last.row, last.column + 1, TokenKind::kPunctuation}; }

}  // namespace

std::string_view SqlTextRoom::Keep(std::string_view token) {
  // Cannot fail while every reader keeps the promise; one that broke it must not write past the room.
  if (token.size() > text_.size() - used_) Throw(kOutOfMemory, "the room of an SQL text's tokens");
  if (kept_ == nullptr) kept_ = std::make_unique_for_overwrite<char[]>(text_.size());
  char* const at = kept_.get() + used_;
  std::ranges::copy(token, at);
  used_ += token.size();
  return {at, token.size()};
}

void DavSqlParser::Parse(std::string_view text, SqlStatementList& statements, int32_t startColumn, int32_t startRow) {
  Start(text, startColumn, startRow);
  ParseFrom(statements, statements.size());
}

void DavSqlParser::Reparse(std::string_view text, SqlStatementList& statements) {
  Start(text, 1, 1);
  ParseFrom(statements, 0);
}

void DavSqlParser::Start(std::string_view text, int32_t startColumn, int32_t startRow) {
  SetText(text);
  column_ = startColumn;
  row_ = startRow;
}

void DavSqlParser::ParseFrom(SqlStatementList& list, size_t first) {
  std::vector<SqlStatement>& statements = list.statements_;
  if (first == 0) list.rooms_.clear();
  const auto keepFirst = [&statements](size_t count) {
    statements.erase(statements.begin() + static_cast<std::ptrdiff_t>(count), statements.end());
  };
  ScopeGuard dropRead([&keepFirst, first] { keepFirst(first); });
  size_t count = first;
  while (HasMore()) {
    if (count == statements.size()) statements.push_back(SqlStatement());
    SqlStatement& statement = statements[count];
    TokenizeStatement(statement, Ending::kTerminated);
    if (statement.empty()) continue;
    ++count;
  }
  dropRead.Dismiss();
  keepFirst(count);
  list.rooms_.push_back(room_);
}

void DavSqlParser::SetText(std::string_view text) {
  Reset();
  room_ = std::make_shared<SqlTextRoom>(text);
  text_ = room_->text();
}

SqlStatementList DavSqlParser::ParseText() {
  SqlStatement statement;
  TokenizeStatement(statement, Ending::kAsWritten);
  SqlStatementList list;
  if (statement.empty()) return list;
  list.statements_.push_back(std::move(statement));
  list.rooms_.push_back(room_);
  return list;
}

void DavSqlParser::Reset() { *this = DavSqlParser(); }

SqlStatementList DavSqlParser::SplitStatements(const SqlStatementList& owner, Cursor first, Cursor end) {
  SqlStatementList pieces;
  pieces.rooms_ = owner.rooms_;
  SqlStatement statement;
  int depth = 0;
  for (Cursor token = first; token != end; ++token) {
    depth += TrackBlock(*token, statement);
    statement.tokens_.push_back(*token);
    if (depth == 0 && token->Is(";")) pieces.statements_.push_back(std::exchange(statement, SqlStatement()));
  }
  if (statement.empty()) return pieces;
  statement.tokens_.push_back(Terminator(statement.back()));
  pieces.statements_.push_back(std::move(statement));
  return pieces;
}

void DavSqlParser::SkipTo(size_t& index, std::string_view text, char wanted, std::string_view message) const {
  const size_t found = text.find(wanted, index);
  if (found == kNpos) ThrowSyntaxError(kBadFieldOperation, message);
  index = found + 1;
}

void DavSqlParser::ThrowSyntaxError(CodeAt code, std::string_view text) const {
  ThrowSyntaxError(code, text, row_, column_);
}

void DavSqlParser::ThrowSyntaxError(CodeAt code, std::string_view text, int32_t row, int32_t column) {
  Throw(code, FormatStrPrefixed(text, "\r\nError row: %i col: %i.", row, column));
}

// The error names the place where the token opens, which is what the writer has to look for. Its text is read to the
// end first, so that the error says that the text stops too early: more of it could still close the token.
void DavSqlParser::ThrowUnclosed(CodeAt code, std::string_view text) {
  const int32_t row = row_;
  const int32_t column = column_;
  const std::string excerpt(text);
  Advance(Rest().size());
  ThrowSyntaxError(code, excerpt, row, column);
}

int DavSqlParser::TrackBlock(std::string_view keyword, const DavSqlToken* previous) {
  if (keyword == "END") return -1;
  if (keyword == "IF") return previous != nullptr && previous->Is("END") ? 0 : 1;
  return keyword == "FOR" || keyword == "BEGIN" ? 1 : 0;
}

int DavSqlParser::TrackBlock(const DavSqlToken& token, const SqlStatement& before) {
  if (token.kind != TokenKind::kKeyword) return 0;
  return TrackBlock(token.text, before.empty() ? nullptr : &before.back());
}

// The tokens are read into the parser's own room, which keeps its size from one statement to the next, and then
// copied into the statement's. So a statement takes what its tokens need, and no more.
void DavSqlParser::TokenizeStatement(SqlStatement& tokens, Ending ending) {
  taken_ = 0;
  while (HasMore()) {
    const size_t before = taken_;
    ReadNext();
    if (taken_ != before && blockDepth_ == 0 && LastToken()->Is(";")) break;
  }
  if (ending == Ending::kTerminated && taken_ != 0 && !LastToken()->Is(";")) {
    Append(Terminator(*LastToken()));
  }
  tokens.tokens_.assign(read_.begin(), read_.begin() + static_cast<std::ptrdiff_t>(taken_));
}

// Every token but a word is known by its first character, so each character is looked at by one reader only.
void DavSqlParser::ReadNext() {
  const char first = Peek();
  if (IsSqlBlank(first)) return SkipBlanks();
  if (first == kStringQuote) return ReadString();
  if (first == kNameQuote) return ReadQuotedName();
  if (IsSqlPunctuation(first)) return ReadPunctuation();
  if ((first == '-' || first == '/') && SkipComment()) return;
  ReadWordToken();
}

void DavSqlParser::ReadWordToken() {
  const std::string_view written = Rest().substr(0, WordEnd(Peek() == ':' ? 1 : 0));
  AssignUpperAscii(upper_, written);
  const std::string_view word = upper_;
  // The readers that ask whether the word is a keyword or an operator share the one look-up.
  const std::string_view keyword = FindSqlKeyword(word);
  const SqlOperatorEntry* const wordOperator = FindSqlOperator(word);
  if (ReadNumber(written) || ReadKeywordPhrase(word, keyword) || ParseFunctionCall(written, word) ||
      ReadOperator(word, wordOperator) || ReadWord(written, keyword, wordOperator)) {
    return;
  }
  ThrowSyntaxError(kUnknownToken, std::string(Rest().substr(0, kExcerptLength)) + "...");
}

// The blanks are counted into the row and column as they are passed, since a run of them is mostly a single space.
void DavSqlParser::SkipBlanks() {
  for (char c = Peek(); IsSqlBlank(c); c = Peek()) {
    if (c == '\n') {
      ++row_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++position_;
  }
}

bool DavSqlParser::SkipComment() {
  const std::string_view rest = Rest();
  const std::string_view closing = rest.starts_with("--") ? "\n" : rest.starts_with("/*") ? "*/" : "";
  if (closing.empty()) return false;
  const size_t found = rest.find(closing, 2);
  // A line comment may end with the text. A block comment left open would silently take the rest of it, statements
  // and all.
  if (found == kNpos && closing == "*/") ThrowUnclosed(kBadObjectName, "Missing */ of a comment.");
  Advance(found == kNpos ? rest.size() : found + closing.size());
  return true;
}

void DavSqlParser::ReadString() {
  const std::string_view rest = Rest();
  const size_t close = ClosingQuote(rest, 0);
  std::string& text = upper_;
  text.clear();
  for (size_t at = 1; at < close;) {
    const size_t escape = std::min(rest.substr(0, close).find(kEscape, at), close);
    text.append(rest.substr(at, escape - at));
    if (escape + 1 >= close) break;
    text += rest[escape + 1];
    at = escape + 2;
  }
  if (close == rest.size()) ThrowUnclosed(kBadObjectName, text);
  const std::string_view kept = Kept(text, rest.substr(1, close - 1));
  // At its closing quote.
  Advance(close);
  Add(TokenKind::kString, kept, column_);
  AdvanceInLine(1);
}

void DavSqlParser::ReadQuotedName() {
  const std::string_view rest = Rest();
  const size_t close = ClosingQuote(rest, 0);
  const std::string_view name = rest.substr(1, close - 1);
  if (close == rest.size()) ThrowUnclosed(kBadObjectName, name);
  if (name.empty()) ThrowSyntaxError(kBadObjectName, name);
  upper_ = ToUpper(name);
  const std::string_view kept = Kept(upper_, name);
  // At its closing quote.
  Advance(close);
  Add(TokenKind::kQuotedName, kept, column_);
  AdvanceInLine(1);
}

void DavSqlParser::ReadPunctuation() { Take(TokenKind::kPunctuation, Rest().substr(0, 1), 1); }

bool DavSqlParser::ReadOperator(std::string_view word, const SqlOperatorEntry* entry) {
  // An operator made of letters must be the whole word, or ORDERS would begin with OR. A sign ends a word, so where
  // there is no word the sign is looked for, the longer first.
  if (word.empty()) {
    entry = FindSqlOperator(Rest().substr(0, 2));
    if (entry == nullptr) entry = FindSqlOperator(Rest().substr(0, 1));
  }
  if (entry == nullptr) return false;
  const char next = Peek(entry->name.size());
  if (entry->op != SqlOperator::kVariable && !IsSqlDelimiter(next) && !IsLetterOrDigit(next)) return false;
  Take(TokenKind::kOperator, entry->name, entry->name.size());
  return true;
}

bool DavSqlParser::ReadKeywordPhrase(std::string_view word, std::string_view keyword) {
  const char next = Peek(word.size());
  if (!(IsSqlBlank(next) || IsSqlPunctuation(next)) || keyword.empty()) return false;
  blockDepth_ += TrackBlock(keyword, LastToken());
  Take(TokenKind::kKeyword, keyword, keyword.size());
  return true;
}

bool DavSqlParser::ParseFunctionCall(std::string_view written, std::string_view word) {
  const bool newRowField = word.starts_with(kNewRow) && word.substr(kNewRow.size()).starts_with('.');
  const SqlFunctionEntry* entry = FindSqlFunction(newRowField ? kNewRow : word);
  if (entry == nullptr) return false;
  if (entry->parameters == 0) {
    Take(TokenKind::kFunction, newRowField ? Kept(word, written) : entry->name, word.size());
    return true;
  }
  // Only blanks may be passed over: anything else would be a piece of the statement that silently goes missing.
  size_t open = word.size();
  while (IsSqlBlank(Peek(open))) ++open;
  if (Peek(open) != '(') {
    ThrowSyntaxError(kBadStatementEnd, "Missing open parenthesis in " + std::string(word) + " function.");
  }
  const size_t length = ArgumentsLength(open, word);
  upper_.append(Rest().substr(open, length));
  Add(TokenKind::kFunction, Kept(upper_, Rest().substr(0, open + length)), column_);
  Advance(open + length);
  return true;
}

size_t DavSqlParser::ArgumentsLength(size_t open, std::string_view function) const {
  const std::string_view text = Rest().substr(open);
  size_t depth = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == kStringQuote || text[at] == kNameQuote) {
      at = ClosingQuote(text, at);
    } else if (text[at] == '(') {
      ++depth;
    } else if (text[at] == ')' && --depth == 0) {
      return at + 1;
    }
  }
  ThrowSyntaxError(kBadStatementEnd, "Missing close parenthesis in " + std::string(function) + " function.");
}

bool DavSqlParser::ReadNumber(std::string_view written) {
  if (!IsAsciiDigit(Peek()) || !IsSqlDelimiter(Peek(written.size()))) return false;
  const auto digits = std::ranges::count_if(written, IsAsciiDigit);
  const auto points = std::ranges::count(written, '.');
  if (digits < 2 || points > 1 || digits + points != std::ssize(written)) return false;
  Take(TokenKind::kNumber, written, written.size());
  return true;
}

bool DavSqlParser::ReadWord(std::string_view word, std::string_view keyword, const SqlOperatorEntry* entry) {
  if (word.empty() || word.starts_with(':') || !keyword.empty() || entry != nullptr) return false;
  // The name of a trigger, package::function, is one word although a colon ends every other.
  const size_t length = Rest().substr(word.size()).starts_with("::") ? WordEnd(word.size() + 2) : word.size();
  // At the column just after it.
  Add(TokenKind::kWord, Rest().substr(0, length), column_ + static_cast<int32_t>(length));
  AdvanceInLine(length);
  return true;
}

size_t DavSqlParser::WordEnd(size_t from) const {
  const std::string_view rest = Rest();
  while (from < rest.size() && !IsSqlDelimiter(rest[from])) ++from;
  return from;
}

// A column counts the characters after the last line break, from 1.
void DavSqlParser::Advance(size_t count) {
  const std::string_view passed = Rest().substr(0, count);
  // Most tokens hold no line break, and the forward search for one is the fast one.
  if (passed.find('\n') == kNpos) {
    column_ += static_cast<int32_t>(passed.size());
  } else {
    row_ += static_cast<int32_t>(std::ranges::count(passed, '\n'));
    column_ = static_cast<int32_t>(passed.size() - passed.rfind('\n'));
  }
  position_ += count;
}

std::string_view DavSqlParser::Kept(std::string_view read, std::string_view written) {
  return read == written ? written : room_->Keep(read);
}

void DavSqlParser::Add(TokenKind kind, std::string_view text, int32_t column) { Append({text, row_, column, kind}); }

void DavSqlParser::Append(const DavSqlToken& token) {
  if (taken_ == read_.size()) {
    read_.push_back(token);
  } else {
    read_[taken_] = token;
  }
  ++taken_;
}

void DavSqlParser::Take(TokenKind kind, std::string_view text, size_t length) {
  Add(kind, text, column_);
  AdvanceInLine(length);
}

}  // namespace keldb
