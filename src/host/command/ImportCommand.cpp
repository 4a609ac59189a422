#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Entries.h"
#include "host/command/Commands.h"
#include "host/command/Console.h"
#include "host/command/Csv.h"
#include "host/command/CsvField.h"
#include "host/command/Session.h"
#include "host/command/TableCounter.h"
#include "sql/DavFileImport.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"

namespace keldb::host {
namespace {

// The database number of the table. Where the table lies in a tablespace that could not be opened, the user must
// learn that its file is at fault, not that he misspelt the name: that tablespace's open code, with the same words.
int32_t DatabaseOfTable(const DbDescMap& databases, const std::string& name) {
  try {
    return databases.ResolveTable(name).dbNumber;
  } catch (const DbDescError& error) {
    if (error.GetCode() != kTableUnavailable) throw;
    const std::vector<std::string> parts = DbDescMap::SplitName(name);
    const DbDescMap::Refusal refusal =
        databases.UnknownTable(parts.size() == 2 ? parts[0] : std::string(), parts.back());
    if (refusal.openCode == kOk) throw;
    Throw(refusal.openCode, refusal.words);
  }
}

// "tablespace.table", whichever of the two forms was given.
std::string QualifiedTableName(const DbDescMap& databases, const std::string& name) {
  const int32_t dbNumber = DatabaseOfTable(databases, name);
  if (name.find('.') != kNpos) return name;
  int32_t index = 0;
  while (databases.GetAt(index).GetDbNumber() != dbNumber) ++index;
  return databases.GetAt(index).GetDbName() + '.' + name;
}

// The shortest form of a value in a message.
std::string Excerpt(std::string_view value) {
  constexpr size_t kShown = 20;
  return '"' + FromServerText(VisibleValue(value.substr(0, kShown))) + (value.size() > kShown ? "\"..." : "\"");
}

// The columns of a table as `--csv` writes them for `SELECT *`, and where each one's values go.
class ImportColumns {
 public:
  explicit ImportColumns(DavTable& table) {
    for (int32_t index = 0; index < table.FieldCount(); ++index) {
      const DavFld& field = table.FieldByIndex(index);
      std::optional<CsvField> form = CsvField::Of(field);
      if (!form) Throw(kFieldUnavailable, field.GetQualifiedName());
      form->AddHeadings(field.GetFieldName(), headings_);
      for (size_t element = 0; element < form->ColumnCount(); ++element) columns_.push_back({fields_.size(), element});
      fields_.push_back(std::move(*form));
      names_.push_back(field.GetFieldName());
    }
  }

  size_t size() const { return columns_.size(); }
  const std::vector<std::string>& headings() const { return headings_; }

  // Whether the values are the headings, whatever their case.
  bool AreHeadings(const std::vector<std::string>& values) const {
    return std::ranges::equal(values, headings_,
                              [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); });
  }

  // Whether each value names a field or a column, so that the record is a line of headings of another form.
  bool AreNames(const std::vector<std::string>& values) const {
    const auto isName = [&](const std::string& value) {
      const auto matches = [&](const std::string& name) { return EqualsNoCase(name, value); };
      return std::ranges::any_of(headings_, matches) || std::ranges::any_of(names_, matches);
    };
    return std::ranges::all_of(values, isName);
  }

  std::optional<std::string> Store(size_t column, std::string_view text, std::span<uint8_t> record) const {
    return fields_[columns_[column].field].Store(columns_[column].element, text, record);
  }

 private:
  struct Column {
    size_t field;
    size_t element;
  };

  std::vector<CsvField> fields_;
  std::vector<std::string> names_;
  std::vector<Column> columns_;
  std::vector<std::string> headings_;
};

// The unique key that the record in the table's buffer shares with another, and its value: " ID: \"7\"". Nothing when
// none is found.
std::string TakenKey(DavTable& table) {
  const std::span<uint8_t> buffer = table.RecordBuffer();
  const Bytes record(buffer.begin(), buffer.end());
  const DbDesc& description = *table.GetDbDesc();
  const std::vector<FieldEntry> entries = description.RecordFieldsById(table.recordId(), true);
  const std::vector<std::string> names = description.RecordFieldNamesById(table.recordId(), true);
  for (size_t index = 0; index < entries.size() && index < names.size(); ++index) {
    if (entries[index].keyKind != KeyKind::kUnique) continue;
    std::ranges::copy(record, table.RecordBuffer().begin());
    if (!table.FindRecByKey(names[index])) continue;
    std::ranges::copy(record, table.RecordBuffer().begin());
    std::vector<std::string> values;
    for (const std::string& part : table.GetKeyFieldNames(names[index])) {
      values.push_back(Excerpt(table.FieldByName(part).AsString()));
    }
    return ' ' + FromServerText(names[index]) + ": " + Joined(values);
  }
  return {};
}

// A single table has one record, which the restructure made: the file's record takes its place, or is added when it is
// missing, so that the table's own `--csv` output comes back as it was.
void StoreTheOneRecord(DavTable& table) {
  const std::span<uint8_t> buffer = table.RecordBuffer();
  const Bytes record(buffer.begin(), buffer.end());
  const bool stored = table.Move(Step::kFirst);
  std::ranges::copy(record, table.RecordBuffer().begin());
  if (stored) {
    table.ModRec(IfMissing::kThrow);
  } else {
    table.NewRec();
  }
}

// Stores the records of the text in the table, all or none. Each value must be one that its column takes whole, and
// each record must have a value for every column; the first line may be the headings that `--csv` writes.
size_t ImportRecords(DavTable& table, std::string_view text, const std::string& source, bool single,
                     std::optional<TableCounter> counter) {
  const ImportColumns columns(table);
  const auto refusal = [&](size_t line, const std::string& what) {
    return CommandError(FormatStr("%s, line %zu: ", source.c_str(), line) + what + "; nothing was imported");
  };
  const std::string tableName = FromServerText(table.GetName());
  const auto miscounted = [&](size_t line, size_t count) {
    return refusal(
        line,
        FormatStr("%zu value%s for the %zu columns of ", count, count == 1 ? "" : "s", columns.size()) + tableName);
  };

  table.BeginTransaction("IMPORT", IfActive::kThrow);
  ScopeGuard rollback([&] {
    try {
      table.EndTransaction(TransactionEnd::kRollback);
    } catch (const KelExceptBase&) {  // NOLINT(bugprone-empty-catch): a server that is gone ended it with the login.
    }
  });
  CsvReader reader(text);
  std::vector<std::string> values;
  size_t records = 0;
  try {
    // Editors leave blank lines at the end of a file, which hold no record; one before a record is a fault.
    std::optional<size_t> blankLine;
    for (bool first = true; reader.Next(values); first = false) {
      if (values.empty()) {
        blankLine = blankLine.value_or(reader.line());
        continue;
      }
      if (blankLine) throw miscounted(*blankLine, 0);
      if (first && columns.AreHeadings(values)) continue;
      if (first && columns.AreNames(values)) {
        throw refusal(reader.line(),
                      "the first line names fields, but not the columns of " + tableName +
                          " as `keldb sql --csv` writes them: " + FromServerText(CsvLine(columns.headings())));
      }
      if (values.size() != columns.size()) throw miscounted(reader.line(), values.size());
      if (single && records > 0) throw refusal(reader.line(), tableName + " is a single table, which holds one record");
      table.ClearBuffer();
      const std::span<uint8_t> record = table.RecordBuffer();
      for (size_t column = 0; column < values.size(); ++column) {
        if (const std::optional<std::string> reason = columns.Store(column, values[column], record)) {
          throw refusal(reader.line(), "the field " + FromServerText(columns.headings()[column]) + " does not take " +
                                           Excerpt(values[column]) + ", which " + *reason);
        }
      }
      try {
        if (single) {
          StoreTheOneRecord(table);
        } else {
          table.NewRec();
        }
      } catch (const DbDescError& error) {
        if (error.GetCode() != kDuplicateKey) throw;
        throw refusal(reader.line(),
                      "another record, stored or on an earlier line, has the same unique key" + TakenKey(table));
      }
      if (counter) counter->Note(table);
      ++records;
    }
  } catch (const CsvError& error) {
    throw refusal(error.line(), error.what());
  }
  if (counter) counter->StandPastNoted(table);
  table.EndTransaction(TransactionEnd::kCommit);
  rollback.Dismiss();
  return records;
}

}  // namespace

bool ImportCommand(const Options& options) {
  const bool fromInput = options.file == kStandardInput;
  const std::string source = fromInput ? "the input" : options.file;
  const std::string text = ToServerText(ReadInput(fromInput ? "" : options.file), source);
  Session session(options);
  const Progress progress("Importing");
  const DbDescMap& databases = session.OpenTablespaces();
  DavFileImport import;
  import.Attach(databases);
  DavTable table = import.OpenTable(QualifiedTableName(databases, ToServerText(options.table, "the table name")));
  const std::string folder = session.Parameter("regdbpath");
  const std::optional<DboEntry> kind = OptionsOf(table, folder);
  const bool single = kind && (kind->flags & DboEntry::kSingleRecord) != 0;
  const size_t records = ImportRecords(table, text, source, single, TableCounter::Of(table, folder));
  Report(FormatStr("%zu record%s imported.", records, records == 1 ? "" : "s"));
  return true;
}

}  // namespace keldb::host
