// The import of delimited text. Records are formed by counting fields; a line end is only one more separator.

#include "sql/DavFileImport.h"
#include "sql/exec/SqlSession.h"
#include "tablelib/DavTable.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr char kEscape = '\\';

void SetOrLeaveCleared(DavFld& field, std::string_view text) {
  try {
    field.SetText(text);
  } catch (const KelExceptBase&) {  // NOLINT(bugprone-empty-catch): a refused text changes nothing in the record.
  }
}

}  // namespace

DavTable DavFileImport::OpenTable(std::string_view name) {
  const size_t point = name.find('.');
  if (point == kNpos) Throw(kTablespaceUnavailable, name);
  return {&session_->login.databases.Find(name.substr(0, point)), name.substr(point + 1)};
}

// Quotes only switch whether a comma separates, and they are never part of the field. The text
// a\,b,"c,d" reads as a,b and then as c,d. A line end ends the field even inside quotes, as the
// quoted state is local to one call.
std::string DavFileImport::ReadToken() {
  std::string field;
  bool quoted = false;
  while (readPosition_ < text_.size()) {
    const char c = text_[readPosition_++];
    const bool more = readPosition_ < text_.size();
    // CR LF counts as one separator. Left in place, the LF would read as an extra empty field and
    // shift all values after it.
    if (c == '\r' && more && text_[readPosition_] == '\n') ++readPosition_;
    if (c == '\r' || c == '\n' || (c == kSeparator && !quoted)) break;
    if (c == kQuote) {
      quoted = !quoted;
    } else if (c != kEscape) {
      field += c;
    } else if (more) {
      field += text_[readPosition_++];
    }
  }
  return field;
}

size_t DavFileImport::ImportFile(std::string_view tableName) {
  DavTable table = OpenTable(tableName);
  if (table.FieldCount() == 0) Throw(kFieldUnavailable, tableName);
  // This comes before the guard is made, so that a refusal here does not roll back the caller's
  // open transaction.
  table.BeginTransaction("IMPORT", IfActive::kThrow);
  ScopeGuard rollback([this] { session_->login.databases.EndTransaction(TransactionEnd::kRollback); });

  size_t records = 0;
  int32_t index = 0;
  for (readPosition_ = 0; HasFieldToRead();) {
    if (index == 0) table.ClearBuffer();
    SetOrLeaveCleared(table.FieldByIndex(index), ReadToken());
    // With three fields, seven values store two records, and the seventh stays in the buffer
    // without a NewRec.
    if (++index < table.FieldCount()) continue;
    table.NewRec();
    ++records;
    index = 0;
  }
  table.EndTransaction(TransactionEnd::kCommit);
  // Dismissed only after the commit, so that a commit that throws is still rolled back.
  rollback.Dismiss();
  return records;
}

}  // namespace keldb
