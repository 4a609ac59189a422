#include "sql/parser/DavSqlParser.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "sql/parser/Vocabulary.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

constexpr char kStringQuote = '\'';
constexpr char kNameQuote = '"';
constexpr char kEscape = '\\';
constexpr std::string_view kNewRow = ":NEW";
constexpr size_t kExcerptLength = 20;

// Room for the tokens of most statements, so that the list is allocated once. The heap keeps blocks of up to about a
// kilobyte ready for reuse, and takes a slow road for anything larger: a list of 16 tokens stays on the quick one.
constexpr size_t kUsualTokenCount = 16;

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

void Terminate(SqlStatement& statement) {
  const DavSqlToken& last = statement.back();
  statement.push_back({";", last.row, last.column + 1, TokenKind::kPunctuation});
}

}  // namespace

void DavSqlParser::Parse(std::string_view text, SqlStatementList& statements, int32_t startColumn, int32_t startRow) {
  SetText(text);
  column_ = startColumn;
  row_ = startRow;
  SqlStatementList read;
  while (HasMore()) {
    SqlStatement statement = ParseText();
    if (statement.empty()) continue;
    if (!statement.back().Is(";")) Terminate(statement);
    read.push_back(std::move(statement));
  }
  std::ranges::move(read, std::back_inserter(statements));
}

void DavSqlParser::SetText(std::string_view text) {
  Reset();
  text_ = text;
}

SqlStatement DavSqlParser::ParseText() {
  tokens_.clear();
  TokenizeStatement();
  return std::move(tokens_);
}

void DavSqlParser::Reset() { *this = DavSqlParser(); }

void DavSqlParser::SplitStatements(Cursor first, Cursor end, SqlStatementList& statements) {
  SqlStatement statement;
  int depth = 0;
  for (Cursor token = first; token != end; ++token) {
    depth += TrackBlock(*token, statement);
    statement.push_back(*token);
    if (depth == 0 && token->Is(";")) statements.push_back(std::exchange(statement, {}));
  }
  if (statement.empty()) return;
  Terminate(statement);
  statements.push_back(std::move(statement));
}

void DavSqlParser::SkipTo(size_t& index, std::string_view text, char wanted, std::string_view message) const {
  const size_t found = text.find(wanted, index);
  if (found == kNpos) ThrowSyntaxError(kBadFieldOperation, message);
  index = found + 1;
}

void DavSqlParser::ThrowSyntaxError(CodeAt code, std::string_view text) const {
  Throw(code, FormatStrPrefixed(text, "\r\nError row: %i col: %i.", row_, column_));
}

int DavSqlParser::TrackBlock(const DavSqlToken& token, const SqlStatement& before) {
  if (token.kind != TokenKind::kKeyword) return 0;
  if (token.text == "END") return -1;
  if (token.text == "IF") return !before.empty() && before.back().Is("END") ? 0 : 1;
  return token.text == "FOR" || token.text == "BEGIN" ? 1 : 0;
}

void DavSqlParser::TokenizeStatement() {
  while (HasMore()) {
    ReadNext();
    if (blockDepth_ == 0 && !tokens_.empty() && tokens_.back().Is(";")) return;
  }
}

void DavSqlParser::ReadNext() {
  if (SkipBlanks() || SkipComment() || ReadString() || ReadQuotedName() || ReadPunctuation()) return;
  AssignUpperAscii(word_, Rest().substr(0, WordEnd(Peek() == ':' ? 1 : 0)));
  const std::string_view word = word_;
  if (ReadNumber(word) || ReadKeywordPhrase(word) || ParseFunctionCall(word) || ReadOperator(word) || ReadWord(word)) {
    return;
  }
  ThrowSyntaxError(kUnknownToken, std::string(Rest().substr(0, kExcerptLength)) + "...");
}

bool DavSqlParser::SkipBlanks() {
  size_t count = 0;
  while (IsSqlBlank(Peek(count))) ++count;
  Advance(count);
  return count != 0;
}

bool DavSqlParser::SkipComment() {
  const std::string_view rest = Rest();
  const std::string_view closing = rest.starts_with("--") ? "\n" : rest.starts_with("/*") ? "*/" : "";
  if (closing.empty()) return false;
  const size_t found = rest.find(closing, 2);
  Advance(found == kNpos ? rest.size() : found + closing.size());
  return true;
}

bool DavSqlParser::ReadString() {
  if (Peek() != kStringQuote) return false;
  const std::string_view rest = Rest();
  const size_t close = ClosingQuote(rest, 0);
  std::string text;
  text.reserve(close);
  for (size_t at = 1; at < close;) {
    const size_t escape = std::min(rest.substr(0, close).find(kEscape, at), close);
    text.append(rest.substr(at, escape - at));
    if (escape + 1 >= close) break;
    text += rest[escape + 1];
    at = escape + 2;
  }
  Advance(close);
  if (close == rest.size()) ThrowSyntaxError(kBadObjectName, text);
  Take(TokenKind::kString, std::move(text), 1);
  return true;
}

bool DavSqlParser::ReadQuotedName() {
  if (Peek() != kNameQuote) return false;
  const std::string_view rest = Rest();
  const size_t close = ClosingQuote(rest, 0);
  const std::string_view name = rest.substr(1, close - 1);
  Advance(close);
  if (close == rest.size() || name.empty()) ThrowSyntaxError(kBadObjectName, name);
  Take(TokenKind::kQuotedName, ToUpper(name), 1);
  return true;
}

bool DavSqlParser::ReadPunctuation() {
  if (!IsSqlPunctuation(Peek())) return false;
  Take(TokenKind::kPunctuation, Rest().substr(0, 1), 1);
  return true;
}

bool DavSqlParser::ReadOperator(std::string_view word) {
  // An operator made of letters must be the whole word, or ORDERS would begin with OR.
  const SqlOperatorEntry* entry = FindSqlOperator(word.empty() ? Rest().substr(0, 2) : word);
  if (entry == nullptr && word.empty()) entry = FindSqlOperator(Rest().substr(0, 1));
  if (entry == nullptr) return false;
  const char next = Peek(entry->name.size());
  if (entry->op != SqlOperator::kVariable && !IsSqlDelimiter(next) && !IsLetterOrDigit(next)) return false;
  Take(TokenKind::kOperator, entry->name, entry->name.size());
  return true;
}

bool DavSqlParser::ReadKeywordPhrase(std::string_view word) {
  const char next = Peek(word.size());
  if (!(IsSqlBlank(next) || IsSqlPunctuation(next)) || !IsSqlKeyword(word)) return false;
  blockDepth_ += TrackBlock({.text = std::string(word), .kind = TokenKind::kKeyword}, tokens_);
  Take(TokenKind::kKeyword, word, word.size());
  return true;
}

bool DavSqlParser::ParseFunctionCall(std::string_view word) {
  const bool newRowField = word.starts_with(kNewRow) && word.substr(kNewRow.size()).starts_with('.');
  const SqlFunctionEntry* entry = FindSqlFunction(newRowField ? kNewRow : word);
  if (entry == nullptr) return false;
  if (entry->parameters == 0) {
    Take(TokenKind::kFunction, word, word.size());
    return true;
  }
  // Only blanks may be passed over: anything else would be a piece of the statement that silently goes missing.
  size_t open = word.size();
  while (IsSqlBlank(Peek(open))) ++open;
  if (Peek(open) != '(') {
    ThrowSyntaxError(kBadStatementEnd, "Missing open parenthesis in " + std::string(word) + " function.");
  }
  const size_t length = ArgumentsLength(open, word);
  Take(TokenKind::kFunction, std::string(word).append(Rest().substr(open, length)), open + length);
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

bool DavSqlParser::ReadNumber(std::string_view word) {
  if (!IsAsciiDigit(Peek()) || !IsSqlDelimiter(Peek(word.size()))) return false;
  const auto digits = std::ranges::count_if(word, IsAsciiDigit);
  const auto points = std::ranges::count(word, '.');
  if (digits < 2 || points > 1 || digits + points != std::ssize(word)) return false;
  Take(TokenKind::kNumber, word, word.size());
  return true;
}

bool DavSqlParser::ReadWord(std::string_view word) {
  if (word.empty() || word.starts_with(':') || IsSqlKeyword(word) || FindSqlOperator(word) != nullptr) return false;
  // The name of a trigger, package::function, is one word although a colon ends every other.
  const size_t length = Rest().substr(word.size()).starts_with("::") ? WordEnd(word.size() + 2) : word.size();
  const std::string_view written = Rest().substr(0, length);
  Advance(length);
  Take(TokenKind::kWord, written, 0);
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

void DavSqlParser::Take(TokenKind kind, std::string text, size_t length) {
  if (tokens_.empty()) tokens_.reserve(kUsualTokenCount);
  tokens_.push_back({std::move(text), row_, column_, kind});
  Advance(length);
}

}  // namespace keldb
