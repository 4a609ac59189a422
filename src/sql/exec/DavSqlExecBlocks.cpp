// IF, FOR and BEGIN. The statements inside run through the SQL object like any other list, so one that fails is
// reported there and the block goes on.

#include <algorithm>
#include <limits>
#include <utility>

#include "sql/DavFileImport.h"
#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/parser/DavSqlParser.h"
#include "sql/view/DavView.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

// A bound of "lo..hi". It fits 32 bits, so that a 64-bit counter can step past it.
int64_t LoopBound(std::string_view digits, Cursor range) {
  const int64_t bound = StringToInt64(digits);
  if (digits.empty() || !std::ranges::all_of(digits, IsAsciiDigit) || bound > std::numeric_limits<int32_t>::max()) {
    ThrowRowColumnError(kBadStatementEnd, "Invalid loop parameter", range);
  }
  return bound;
}

// Passes only a failure on to the caller's callback.
void OnScriptDone(const DavFileImport& runner, const DavFileImport::Callback& saved) {
  if (runner.GetResultCode() != kOk && saved) saved();
}

}  // namespace

// ELSIF is reserved but means nothing. Left to the statement that it begins, it would fail only after the statements
// before it had run, and those after it would run under the wrong condition.
void DavSqlExec::CheckBlock(Cursor afterBlock) const {
  const Cursor elsif = FindNamedItem(begin_, end_, "ELSIF");
  if (elsif != end_) ThrowRowColumnError(kUnknownToken, elsif->text, elsif);
  ExpectEnd(afterBlock);
}

void DavSqlExec::If(Cursor& cursor) {
  const Cursor then = FindNamedItem(cursor, end_, "THEN");
  if (then == end_) ThrowRowColumnError(kBadStatementEnd, "Missing THEN after the IF keyword!", cursor);
  const Cursor endIf = SkipBlock(then, end_, "THEN", {"END", "IF"});
  if (endIf == end_) ThrowRowColumnError(kBadStatementEnd, "END IF", cursor);
  CheckBlock(endIf + 2);

  const Cursor otherwise = SkipBlock(then, endIf, "THEN", {"ELSE"});
  if (EvaluateExpression(cursor, then) == kSqlTrue) {
    RunBranch(then + 1, otherwise);
  } else if (otherwise != endIf) {
    RunBranch(otherwise + 1, endIf);
  }
  cursor = endIf + 2;
}

// BEGIN and END around a whole branch are only brackets, and report nothing of their own.
void DavSqlExec::RunBranch(Cursor first, Cursor last) {
  if (first->Is("BEGIN")) {
    const Cursor end = SkipBlock(first, last, "BEGIN", {"END"});
    if (end == last) ThrowRowColumnError(kBadStatementEnd, "END", first);
    if (end + 1 == last || (end[1].Is(";") && end + 2 == last)) return RunBlock(first + 1, end);
  }
  RunBlock(first, last);
}

void DavSqlExec::ForLoop(Cursor& cursor) {
  const bool counting = AcceptKeyword(cursor, "@");
  const std::string name = ToUpper(TakeToken(cursor));
  Expect(cursor, "IN", "IN");
  const Cursor loop = FindNamedItem(cursor, end_, "LOOP");
  if (loop == end_) ThrowRowColumnError(kBadStatementEnd, "LOOP... BEGIN", cursor);
  const Cursor endLoop = SkipBlock(loop, end_, "LOOP", {"END", "LOOP"});
  if (endLoop == end_) ThrowRowColumnError(kBadStatementEnd, "END LOOP", cursor);
  CheckBlock(endLoop + 2);

  if (counting) {
    RunCountingLoop(name, cursor, loop, endLoop);
  } else {
    RunQueryLoop(name, cursor, loop, endLoop);
  }
  cursor = endLoop + 2;
}

void DavSqlExec::RunCountingLoop(const std::string& name, Cursor range, Cursor loop, Cursor endLoop) {
  const std::string_view text = range->text;
  const size_t points = text.find("..");
  if (points == kNpos || range + 1 != loop) ThrowRowColumnError(kBadStatementEnd, "Invalid loop parameter", range);
  int64_t counter = LoopBound(text.substr(0, points), range);
  const int64_t last = LoopBound(text.substr(points + 2), range);
  const int64_t step = counter > last ? -1 : 1;

  const SqlStatementList body = DavSqlParser::SplitStatements(*statements_, loop + 1, endLoop);
  std::string& variable = session().variables[name];
  variable = text.substr(0, points);
  while (counter != last + step) {
    GetRunner().RunSql(body);
    counter += step;
    variable = Int64ToString(counter);
  }
}

void DavSqlExec::RunQueryLoop(const std::string& name, Cursor query, Cursor loop, Cursor endLoop) {
  if (!query->Is("SELECT")) ThrowRowColumnError(kBadStatementEnd, "Invalid cycle variable!", query);
  const Cursor semicolon = FindNamedItem(query, loop, ";");
  if (semicolon + 1 < loop) ThrowRowColumnError(kUnknownToken, semicolon[1].text, semicolon + 1);
  DavFileImport& runner = GetRunner();
  RunBlock(query, loop, Report::kErrorsOnly);
  if (runner.GetResultCode() != kOk) ThrowRowColumnError(runner.GetResultCode(), query->text, query);

  const SqlStatementList body = DavSqlParser::SplitStatements(*statements_, loop + 1, endLoop);
  const std::shared_ptr<DavView> rows = runner.GetView();
  std::shared_ptr<DavView>& loopView = session().loopViews[name];
  loopView = rows;
  while (rows->Next()) {
    runner.RunSql(body);
    loopView = rows;  // An inner loop may have taken the name.
  }
}

void DavSqlExec::Block(Cursor& cursor) {
  const Cursor end = end_ - 2;
  if (end < cursor || !end->Is("END")) ThrowRowColumnError(kBadStatementEnd, "BEGIN ... END;", cursor);
  CheckBlock(end + 1);
  RunBlock(cursor, end);
  cursor = end + 1;
}

void DavSqlExec::RunBlock(Cursor first, Cursor last, Report report) {
  DavFileImport& runner = GetRunner();
  if (report == Report::kEverything) return runner.RunSql(DavSqlParser::SplitStatements(*statements_, first, last));

  const DavFileImport::Callback saved = runner.GetCallback();
  ScopeGuard restore([&] { runner.SetCallback(saved); });
  runner.SetCallback([&] { OnScriptDone(runner, saved); });
  runner.RunSql(DavSqlParser::SplitStatements(*statements_, first, last));
}

}  // namespace keldb
