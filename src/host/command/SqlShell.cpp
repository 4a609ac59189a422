#include "host/command/SqlShell.h"

#include <charconv>
#include <exception>
#include <optional>
#include <utility>

#include "host/command/Console.h"
#include "host/command/CsvField.h"
#include "platform/CodePage.h"
#include "platform/Terminal.h"
#include "sql/exec/SqlSession.h"
#include "sql/parser/DavSqlParser.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"
#include "utils/text/Format.h"
#include "utils/text/Recode.h"

namespace keldb::host {
namespace {

// The words by which the shells that people know are left, in any case.
constexpr std::string_view kLeavingWords[] = {"\\q", ".quit", "exit", "quit"};

// Typed alone at the prompt, a leaving word leaves this shell too. Within a statement it may be part of it, a string's
// line for one, so only a line that starts a statement counts.
bool LeavesThePrompt(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  const std::string word = TrimChar(line, ' ');
  return std::ranges::any_of(kLeavingWords, [&](std::string_view leaving) { return EqualsNoCase(word, leaving); });
}

// Whether more lines could not change what the text says. One that is wrong already counts as complete.
bool IsComplete(const std::string& text) {
  // One more ";" makes a statement of its own unless a statement, block, string or comment is still open.
  DavSqlParser parser;
  parser.SetText(text + ';');
  try {
    size_t lastSize = 0;
    for (SqlStatementList next = parser.ParseText(); !next.empty(); next = parser.ParseText()) {
      lastSize = next.front().size();
    }
    return lastSize == 1;
  } catch (const KelExceptBase&) {
    return !parser.isAtEnd();
  }
}

// A real number's CSV text, which reads back as it, to 15 significant digits; a float has no more than that.
std::string ShownReal(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return FormatStr("%.15g", value);
}

// Where a column's values come from: a field of a table, which has its form in CSV, or what SQL makes, which has none.
struct Source {
  const ResultColumn& column;
  const DavFld& field;
  std::optional<CsvField> form;
};

std::vector<Source> SourcesOf(DavView& view, const std::vector<ResultColumn>& columns) {
  std::vector<Source> sources;
  for (const ResultColumn& column : columns) {
    const DavStoreTab& rows = view.FindTable(column.table);
    const DavFld& field = rows.FieldByName(rows.AliasOf(column.field, IfMissing::kThrow));
    sources.push_back(Source{column, field, CsvField::Of(field)});
  }
  return sources;
}

// In the form that `keldb import` reads back: a field of a table with all its elements, as it is stored, and what is
// no such field as SQL shows it.
void ShowCsvRows(DavView& view, const std::vector<ResultColumn>& columns) {
  const std::vector<Source> sources = SourcesOf(view, columns);
  RowWriter::Row headings;
  for (const Source& source : sources) {
    const ResultColumn& column = source.column;
    if (source.form) {
      source.form->AddHeadings(column.Name(), headings);
    } else {
      headings.push_back(column.Name());
    }
  }
  RowWriter writer(RowFormat::kCsv, std::move(headings));
  while (view.Next()) {
    RowWriter::Row row;
    for (const auto& [column, field, form] : sources) {
      if (form) {
        form->AddTexts(field.GetDbDesc()->RecordBuffer(field.GetTableName()), row);
      } else {
        row.push_back(column.Read(view));
      }
    }
    writer.Add(std::move(row));
  }
  writer.Finish();
}

}  // namespace

SqlShell::SqlShell(const DbDescMap& databases, RowFormat format) : format_(format) {
  sql_.Attach(databases);
  sql_.SetScriptReader([](const std::string& name) {
    const std::string path = platform::Cp1250ToUtf8(name);
    try {
      return ToServerText(ReadInput(path), path);
    } catch (const CommandError& error) {
      Throw(kFileReadError, Utf8ToAnsi(error.what()));
    }
  });
  // The SQL object drops what its callback throws.
  sql_.SetCallback([this] {
    try {
      ShowOutcome();
    } catch (const KelExceptBase& error) {
      Fail(error.GetCode(), error.what());
    } catch (const std::exception& error) {
      Fail(kUnhandledException, error.what());
    }
  });
}

void SqlShell::Run(std::string text) {
  const Progress progress("Running");
  // The parser takes no keyword at the very end of a text.
  sql_.ParseSql(text += ' ');
  // One by one, so that the first to find the server gone is the last; a script may replace the list meanwhile.
  const SqlStatementList statements = sql_.GetStatements();
  for (size_t index = 0; index < statements.size(); ++index) {
    if (serverLost_) return;
    sql_.session().reloaded.clear();
    const DavSqlToken& first = statements[index].front();
    leaving_ = std::ranges::any_of(kLeavingWords, [&](std::string_view word) { return first.Is(word); });
    sql_.RunSql(statements.One(index), executor_);
  }
}

void SqlShell::Converse(const std::string& database) {
  // From before the first prompt to the end, and while statements run, so that every key reaches the line editor in
  // order, and none meets the terminal's own line reading.
  const platform::KeyByKeyTerminal keys;
  Report("End each statement with \";\". Changes last once you COMMIT. Ctrl-D leaves.");
  const std::string prompt = database + "> ";
  const std::string continuation = std::string(database.size(), '.') + "> ";
  // After the terminal is held, so that a second interrupt gives the terminal its modes back as it ends the shell.
  const platform::InterruptCatcher interrupts;
  std::string pending;
  while (!serverLost_ && !interrupts.WasInterrupted()) {
    const std::optional<platform::TypedLine> line = Ask(pending.empty() ? prompt : continuation);
    if (!line) break;
    if (line->interrupted) {
      if (pending.empty() && line->text.empty()) break;
      pending.clear();
      continue;
    }
    if (pending.empty() && LeavesThePrompt(line->text)) break;
    try {
      pending += ToServerText(line->text, "the input");
    } catch (const CommandError& error) {
      Report(error.what());
      failed_ = true;
      pending.clear();
    }
    if (IsComplete(pending)) Run(std::exchange(pending, {}));
  }
  if (pending.empty() || serverLost_) return;
  // "DELETE FROM orders", still waiting for its WHERE, is not what someone who leaves wants done.
  Report("warning: the unfinished statement was not run");
}

bool SqlShell::Finish() {
  if (serverLost_) return false;
  SqlSession& session = sql_.session();
  // First the login of a CONNECT, if there is one, then the command's own.
  for (int login = 0; login < 2; ++login) {
    if (sql_.InTransaction()) {
      Report("warning: the open transaction was rolled back; COMMIT keeps changes");
      session.EndTransaction(TransactionEnd::kRollback);
    }
    session.DisconnectIfOpenedBy(executor_);
  }
  return !failed_;
}

void SqlShell::ShowOutcome() {
  if (sql_.GetResultCode() != kOk) return Fail(sql_.GetResultCode(), sql_.GetFailureMessage());
  const std::string& status = sql_.GetStatusText();
  const std::string text = FromServerText(sql_.GetResultText());
  // Rows in CSV go on to a program, which takes every line of the output for one.
  if (status.starts_with("PRINT:")) return format_ == RowFormat::kCsv ? Report(text) : Print(text);
  if (status.starts_with("DESCRIBE:")) return Print(text);
  if (status.starts_with("SELECT:")) ShowRows();
  if (!text.empty()) Report(text);
}

// As SQL shows each value, an array by its first element, but for a real number, which has 15 significant digits in
// the exponent form where that is shorter, as in CSV: SQL's own form writes every digit of 1e300.
void SqlShell::ShowRows() {
  DavView& view = *sql_.GetView();
  if (format_ == RowFormat::kCsv) return ShowCsvRows(view, sql_.GetResultRows());
  const std::vector<Source> sources = SourcesOf(view, sql_.GetResultRows());
  RowWriter::Row headings;
  for (const ResultColumn& column : sql_.GetResultRows()) headings.push_back(column.Name());
  RowWriter writer(format_, std::move(headings));
  while (view.Next()) {
    RowWriter::Row row;
    for (const auto& [column, field, form] : sources) {
      if (form && form->IsReal()) {
        RowWriter::Row elements;
        form->AddTexts(field.GetDbDesc()->RecordBuffer(field.GetTableName()), elements);
        row.push_back(ShownReal(elements.front()));
      } else {
        row.push_back(column.Read(view));
      }
    }
    writer.Add(std::move(row));
  }
  writer.Finish();
}

// The statement was refused before it read or wrote anything, and the SQL object has loaded the new layout already.
std::string SqlShell::LayoutChangeNote() {
  std::string names;
  for (const std::string& name : sql_.session().reloaded) names += (names.empty() ? "" : ", ") + name;
  return FormatStr(
      "error %d: the layout of %s changed under this shell, so the statement was not run; the next one "
      "works on the new layout",
      kLayoutChanged, names.empty() ? "a tablespace" : FromServerText(names).c_str());
}

void SqlShell::Fail(ResultCode code, std::string_view message) {
  failed_ = true;
  // Only the client library answers so, when its socket has closed; it never connects again by itself.
  if (code == kBadConnection) {
    serverLost_ = true;
    return Report(sql_.InTransaction() ? "error: the server has gone away, and the open transaction is lost with it"
                                       : "error: the server has gone away");
  }
  if (code == kLayoutChanged) return Report(LayoutChangeNote());
  // Whoever leaves as other shells are left is told how this one is.
  ReportError(code, leaving_ && code == kUnknownToken ? std::string(message) + ". Ctrl-D leaves." : message);
  if ((code == kMissingParameter || code == kNameTooLong) && sql_.GetStatusText().starts_with("CREATE DATABASE:")) {
    Report(AdminPasswordAdvice());
  }
}

}  // namespace keldb::host
