#include "host/command/Commands.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ranges>
#include <set>
#include <string_view>
#include <vector>

#include "dictionary/CharacterTableList.h"
#include "dictionary/DbStruct.h"
#include "dictionary/Entries.h"
#include "dictionary/SchemaCompiler.h"
#include "host/command/Backend.h"
#include "host/command/Console.h"
#include "host/command/Csv.h"
#include "host/command/CsvField.h"
#include "host/command/SchemaChange.h"
#include "host/command/SqlShell.h"
#include "host/serve/Host.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "sql/DavFileImport.h"
#include "tablelib/DatabaseName.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "tablelib/ServerCall.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

constexpr uint32_t kLockWaitSeconds = 10;
constexpr const char* kPasswordVariable = "KELDB_PASSWORD";
// The file name that stands for the standard input, even on a terminal.
constexpr std::string_view kStandardInput = "-";

std::string DatabaseName(const Options& options) { return ToServerText(options.database, "the database name"); }

// The registry's file takes the blame only when it is there and cannot be read or parsed.
void RequireSoundRegistry() {
  if (const std::optional<std::string> damage = platform::RegistryDamage()) Throw(kFileReadError, *damage);
}

void WriteConnectionEntry(const std::string& database) {
  SrvInitBlock entry{};
  WriteTextField(entry.database, database);
  WriteTextField(entry.serverName, "localhost");
  WriteTextField(entry.openMode, "s");
  entry.useBlob = 1;
  entry.timeout = kLockWaitSeconds;
  if (KeConn().WriteRegistry(database, entry)) return;
  RequireSoundRegistry();
  Throw(kFileWriteError, "registry.xml");
}

// A database that a program has created has no connection entry until someone makes one.
void EnsureConnectionEntry(const std::string& database) {
  KeConn probe;
  if (SrvInitBlock entry; probe.ReadRegistry(database, entry)) return;
  RequireSoundRegistry();
  const auto isIt = [&](const std::string& name) { return EqualsNoCase(name, database); };
  if (std::ranges::none_of(probe.GetServiceNames(), isIt)) Throw(kNoSuchService, database, "no such database");
  WriteConnectionEntry(database);
}

// The registered databases; nothing when the server lists them only to its own account and root, and this is another.
std::optional<std::vector<std::string>> ServiceNamesIfOwner() {
  try {
    return KeConn().GetServiceNames();
  } catch (const DbDescError& error) {
    if (error.GetCode() != kAccessDenied) throw;
    return std::nullopt;
  }
}

// The command's user, logged in to the command's database.
class Session {
 public:
  explicit Session(const Options& options)
      : password_(ToServerText(ReadPassword(kPasswordVariable, "Password of " + options.user + ": "), "the password")),
        backend_(options.home) {
    const std::string database = DatabaseName(options);
    EnsureConnectionEntry(database);
    try {
      if (!connection_.Open(database, ToServerText(options.user, "the user name"), password_)) {
        // A variable set for one database is easily forgotten at the next, where it is not asked for.
        Throw(kBadConnectParameters, platform::EnvironmentValue(kPasswordVariable)
                                         ? "the user is unknown or disabled, or the password in KELDB_PASSWORD is wrong"
                                         : "the user is unknown or disabled, or the password is wrong");
      }
    } catch (const DbDescError& error) {
      if (error.GetCode() != kBadDatabaseId || !backend_.isInProcess()) throw;
      Throw(kBadDatabaseId,
            "the database cannot be opened: if another process holds it, share it through `keldb serve`; "
            "otherwise see kedblog/kedbsrv.dav in the home directory");
    }
    databases_.SetHandle(connection_.GetUserHandle());
  }

  const KeConn& connection() const { return connection_; }
  std::string Parameter(const std::string& key) const { return databases_.GetServerParam(key); }

  const DbDescMap& OpenTablespaces() {
    if (!databases_.ReadTablespaces()) Throw(kDatabaseClosed);
    return databases_;
  }

 private:
  std::string password_;  // Asked for first, so that nothing is held while the user types.
  Backend backend_;
  KeConn connection_;
  DbDescMap databases_;
};

// The server is given it with the request, so that one which listens needs no setting of its own.
std::string AskForAdminPassword() {
  constexpr const char* kVariable = "KELDB_ADMIN_PASSWORD";
  const std::string password =
      ReadPassword(kVariable, FormatStr("New password of SUPERVISOR (up to %zu characters): ", kMaxPasswordLength));
  if (password.empty()) throw CommandError("the password must not be empty");
  if (password != ReadPassword(kVariable, "Again: ")) throw CommandError("the two passwords differ");
  return ToServerText(password, "the password");
}

std::set<std::string> ArchivesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : platform::ListFolder(folder).value_or(std::vector<platform::FileStatus>())) {
    if (entry.kind == platform::FileKind::kFolder) names.insert(entry.name);
  }
  return names;
}

// The folders in which a conversion keeps the files that it replaced: each is named by its time, in fourteen digits.
std::set<std::string> BackupsIn(const std::string& folder) {
  constexpr size_t kStampLength = 14;
  std::set<std::string> names = ArchivesIn(folder);
  std::erase_if(names, [](const std::string& name) {
    return name.size() != kStampLength || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
  });
  return names;
}

std::string Joined(const std::ranges::range auto& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The server would log an unknown language and give the database byte order instead, which nobody would notice.
void RequireKnownLanguage(const Options& options, std::string_view language) {
  if (language.empty()) return;
  const auto tables = ParseCharacterTableList(CharacterTableListOf(options.home));
  std::vector<std::string> languages;
  for (const auto& [code, table] : tables.value_or(std::map<std::string, std::string>())) {
    if (EqualsNoCase(code, language)) return;
    languages.push_back(FromServerText(code));
  }
  throw CommandError("there is no character table for the language " + FromServerText(language) +
                     (languages.empty() ? "; " + options.home + "kelsrvctb.xml lists none"
                                        : "; the languages are " + Joined(languages)) +
                     ". Nothing was changed.");
}

// A name or a folder that is taken answers the same code as a record's key that is taken.
[[noreturn]] void ExplainTaken(const std::string& name, const std::string& shown) {
  const std::vector<std::string> names = KeConn().GetServiceNames();
  if (std::ranges::any_of(names, [&](const std::string& other) { return EqualsNoCase(other, name); })) {
    throw CommandError("there is a database " + shown + " already. Nothing was changed.");
  }
  throw CommandError("the folder of a new database " + shown +
                     " is not empty, or lies inside another database's or holds one. Nothing was changed.");
}

std::string DescribeConversion(const SchemaChange& change) {
  std::vector<std::string> items;
  const auto add = [&](const char* what, const std::vector<std::string>& names) {
    for (const std::string& name : names) items.push_back(what + FromServerText(name));
  };
  add("added table ", change.addedTables);
  add("dropped table ", change.droppedTables);
  add("added field ", change.addedFields);
  add("dropped field ", change.droppedFields);
  add("converted field ", change.convertedFields);
  return items.empty() ? "no table or field changed, only keys or layout" : Joined(items);
}

// A table or field that the new dictionary lacks loses what it holds, and only the user can tell whether that is meant.
void RefuseToDropData(Session& session, const std::string& tablespace, const SchemaChange& change) {
  if (change.droppedTables.empty() && change.droppedFields.empty()) return;
  const DbDescMap& databases = session.OpenTablespaces();
  if (!databases.Contains(tablespace)) {
    throw CommandError("cannot open " + tablespace + " to see what converting it would drop; give --drop to convert");
  }
  DbDesc current = databases.Get(tablespace);
  const std::vector<std::string> holding = DroppedData(change, current);
  if (holding.empty()) return;
  throw CommandError("converting " + tablespace + " would drop the data of " + FromServerText(Joined(holding)) +
                     "; nothing was changed. Give --drop to convert all the same.");
}

std::string NoSuchArchive(const Options& options, const std::set<std::string>& archives) {
  std::string message = "there is no archive " + options.archive + " of " + options.database;
  if (archives.empty()) return message + "; it has none yet, and `keldb archive " + options.database + "` makes one";
  return message + "; its archives are " + Joined(archives);
}

// "tablespace.table", whichever of the two forms was given.
std::string QualifiedTableName(const DbDescMap& databases, const std::string& name) {
  const int32_t dbNumber = databases.ResolveTable(name).dbNumber;
  if (name.find('.') != kNpos) return name;
  int32_t index = 0;
  while (databases.GetAt(index).GetDbNumber() != dbNumber) ++index;
  return databases.GetAt(index).GetDbName() + '.' + name;
}

// The shortest form of a value in a message.
std::string Excerpt(std::string_view value) {
  constexpr size_t kShown = 20;
  return '"' + FromServerText(value.substr(0, kShown)) + (value.size() > kShown ? "\"..." : "\"");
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

// Stores the records of the text in the table, all or none. Each value must be one that its column takes whole, and
// each record must have a value for every column; the first line may be the headings that `--csv` writes.
size_t ImportRecords(DavTable& table, std::string_view text, const std::string& source) {
  const ImportColumns columns(table);
  const auto refusal = [&](size_t line, const std::string& what) {
    return CommandError(FormatStr("%s, line %zu: ", source.c_str(), line) + what + "; nothing was imported");
  };
  const std::string tableName = FromServerText(table.GetName());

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
    for (bool first = true; reader.Next(values); first = false) {
      if (first && columns.AreHeadings(values)) continue;
      if (first && columns.AreNames(values)) {
        throw refusal(reader.line(),
                      "the first line names fields, but not the columns of " + tableName +
                          " as `keldb sql --csv` writes them: " + FromServerText(CsvLine(columns.headings())));
      }
      if (values.size() != columns.size()) {
        throw refusal(reader.line(), FormatStr("%zu value%s for the %zu columns of ", values.size(),
                                               values.size() == 1 ? "" : "s", columns.size()) +
                                         tableName);
      }
      table.ClearBuffer();
      const std::span<uint8_t> record = table.RecordBuffer();
      for (size_t column = 0; column < values.size(); ++column) {
        if (const std::optional<std::string> reason = columns.Store(column, values[column], record)) {
          throw refusal(reader.line(), "the field " + FromServerText(columns.headings()[column]) + " does not take " +
                                           Excerpt(values[column]) + ", which " + *reason);
        }
      }
      try {
        table.NewRec();
      } catch (const DbDescError& error) {
        if (error.GetCode() != kDuplicateKey) throw;
        throw refusal(reader.line(),
                      "another record, stored or on an earlier line, has the same unique key" + TakenKey(table));
      }
      ++records;
    }
  } catch (const CsvError& error) {
    throw refusal(error.line(), error.what());
  }
  table.EndTransaction(TransactionEnd::kCommit);
  rollback.Dismiss();
  return records;
}

}  // namespace

bool CreateCommand(const Options& options) {
  const std::string nameAndLanguage = DatabaseName(options);
  const std::string name = nameAndLanguage.substr(0, nameAndLanguage.find(':'));
  if (!IsValidDatabaseName(name)) {
    throw CommandError(
        FormatStr("%s is not a valid database name: a name has 1 to %zu letters (A to Z), digits and "
                  "underscores, and does not start with a digit",
                  options.database.substr(0, options.database.find(':')).c_str(), kMaxDatabaseNameLength));
  }
  const std::string_view afterName = std::string_view(nameAndLanguage).substr(name.size());
  const std::string_view language = afterName.substr(std::min(afterName.find_first_not_of(':'), afterName.size()));
  RequireKnownLanguage(options, language.substr(0, language.find(':')));
  // Asked for first, so that nothing is held while the user types.
  const std::string password = AskForAdminPassword();
  const Backend backend(options.home);

  const Progress progress("Creating");
  try {
    KeConn::CreateDatabase("localhost", nameAndLanguage, "", "", password);
  } catch (const DbDescError& error) {
    if (error.GetCode() != kDuplicateKey) throw;
    ExplainTaken(name, options.database.substr(0, options.database.find(':')));
  }
  WriteConnectionEntry(name);
  Report("Database " + name + " created.");
  return true;
}

// A single table is reached without a key and takes no new record, so its one record is made with the table: zeros,
// and 1 in each counter that it holds, so that the first record numbered from one is 1. It is stored through an
// opening of the tablespace that leaves the options file aside, since that file is what refuses new records.
void MakeSingleRecords(const Session& session, const CompiledSchema& schema) {
  constexpr int32_t kSpareDbNumber = 99;  // The last that a slot has; the command's own openings take the first ones.
  const size_t entries = schema.options.size() / sizeof(DboEntry);
  std::vector<DboEntry> tables(entries == 0 ? 0 : entries - 1);  // A last entry counts them.
  std::memcpy(tables.data(), schema.options.data(), tables.size() * sizeof(DboEntry));
  if (std::ranges::none_of(tables, [](const DboEntry& table) { return table.flags == DboEntry::kSingleRecord; }))
    return;

  const FunctionLoader& server = ServerFunctions();
  const SrvSlot slot = session.connection().GetUserHandle();
  ServerBlock description;
  uint32_t size = 0;
  if (server.pfGetDbDescription(slot, kSpareDbNumber, description.out(), &size) != kDatabaseClosed) {
    throw CommandError("cannot make the records of the single tables: the slot has no database number to spare");
  }
  ThrowIfFailed(server.pfOpenDbExA(slot, kSpareDbNumber, schema.name.c_str(), 0), schema.name);
  const ScopeGuard close([&] { server.pfCloseDb(slot, kSpareDbNumber); });
  DbStruct dictionary;
  dictionary.FromImage(schema.dictionary);
  for (size_t index = 0; index < tables.size(); ++index) {
    if (tables[index].flags != DboEntry::kSingleRecord) continue;
    const int32_t recType = kFirstRecordType + static_cast<int32_t>(index);
    uint32_t count = 0;
    const SrvResult counted = server.pfGetCount(slot, kSpareDbNumber, recType, &count);
    if (counted == kOk) continue;
    if (counted != kNotFound) Throw(counted, schema.name);  // Of an empty table.
    const RecordEntry& record = dictionary.GetRecordEntryByIndex(static_cast<int32_t>(index));
    std::string image(record.imageSize(), '\0');
    for (const DboEntry& counting : tables) {
      if (counting.idField < 0 || counting.counterRecType != recType) continue;
      const int32_t first = 1;
      const FieldEntry& counter = dictionary.GetFieldEntry(counting.counterField);
      std::memcpy(image.data() + counter.position - record.dataOffset, &first, sizeof first);
    }
    void* bytes = image.data();
    ThrowIfFailed(server.pfNewRec(slot, kSpareDbNumber, recType, record.imageSize(), &bytes), schema.name);
  }
}

// The database's own log, relative to its directory. It is the server's account's alone to read.
constexpr std::string_view kDatabaseLog = "kedblog/kedbsrv.dav";

// Where the database's log ends now; 0 when it cannot be read.
size_t LogEnd(const std::string& log) { return platform::ReadFile(log).value_or("").size(); }

// Why the server refused to convert `tablespace`, as it logged from `start` on, in the server's text; empty when the
// log cannot be read or says nothing of it. The report of the refusal carries its argument "(NAME: cause)" on one
// line, with the control characters escaped, and its trailer follows. The restructure holds the server's mutex, as
// every log line does, so nobody else's line comes between.
std::string LoggedCause(const std::string& log, size_t start, std::string_view tablespace) {
  const std::string text = platform::ReadFile(log).value_or("");
  if (start > text.size()) return {};  // Moved aside meanwhile.
  const std::string opening = "(" + std::string(tablespace) + ": ";
  const size_t from = text.rfind(opening);
  if (from == text.npos || from < start) return {};
  const size_t begin = from + opening.size();
  const size_t lineEnd = std::min(text.find('\n', begin), text.size());
  const size_t trailer = text.find(")\\n-", begin);
  return text.substr(begin, std::min(trailer, lineEnd) - begin);
}

bool SchemaCommand(const Options& options) {
  const CompiledSchema schema = CompileSchema(ReadInput(options.file), options.file);
  if (EqualsNoCase(schema.name, kSysDbName) || EqualsNoCase(schema.name, kBlobDbName)) {
    throw CommandError(FromServerText(schema.name) +
                       " is a tablespace of the server's own, which only the server changes; give the schema another "
                       "name. Nothing was changed.");
  }
  Session session(options);
  const std::string folder = session.Parameter("regdbpath");
  const std::string dictionaryPath = platform::JoinPath(folder, schema.name + ".dbd");
  const std::optional<std::string> current = platform::ReadFile(dictionaryPath);
  // A file that is there but cannot be read would pass for a new tablespace, and its data would go unchecked.
  if (!current && (!platform::IsFolder(folder) || platform::Exists(dictionaryPath))) {
    throw CommandError("cannot read " + FromServerText(dictionaryPath));
  }
  const SchemaChange change = CompareDictionaries(current, schema.dictionary);
  if (!options.drop) RefuseToDropData(session, schema.name, change);

  const Progress progress("Restructuring");
  const std::string optionsPath = platform::JoinPath(folder, schema.name + ".dbo");
  const bool optionsChange = platform::ReadFile(optionsPath) != schema.options;
  // The export takes the dictionary alone. It swaps a waiting options file in with it, unless the dictionary is the
  // same.
  const std::string nextOptions = optionsPath + ".next";
  if (!platform::WriteFileAtomically(nextOptions, schema.options)) throw CommandError("cannot write " + nextOptions);
  const ScopeGuard removeUnused([&] { platform::RemoveFile(nextOptions); });
  const std::set<std::string> before = BackupsIn(folder);
  const std::string log = platform::JoinPath(folder, kDatabaseLog);
  const size_t logStart = LogEnd(log);
  const SrvResult result =
      ServerFunctions().pfRestructure(session.connection().GetUserHandle(), schema.name.c_str(),
                                      schema.dictionary.data(), static_cast<uint32_t>(schema.dictionary.size()));
  // The compiler has made sure that the name is one of letters, digits and '_', and a restructure replaces a
  // tablespace of the name: only a folder of the server's own takes it.
  if (result == kDuplicateKey) {
    throw CommandError("the server takes no tablespace named " + FromServerText(schema.name) +
                       ": it keeps the name for a folder of its own in the database directory. Give the schema "
                       "another name. Nothing was changed.");
  }
  // The data that does not fit and a syntax that the tool refuses have codes of their own: this one is a conversion
  // that was cut off, by a signal or by a fault of its own, before the swap.
  if (result == kUnknownCode) {
    Throw(result, schema.name, "the conversion was interrupted, and nothing was changed; the database log says why");
  }
  // The C interface carries only the code; the cause is in the log, which an administrator on the server's account
  // can read. The engine's own refusals, such as a key it cannot keep, are told the same way, and so is a file that
  // another process holds; another administration at work leaves no cause.
  if (result == kRestructureDataError || result == kServerError || result == kDatabaseClosed) {
    const std::string cause = LoggedCause(log, logStart, schema.name);
    if (!cause.empty() || result != kDatabaseClosed) {
      Throw(result, schema.name,
            cause.empty() ? "nothing was changed; the database log says why" : cause + "; nothing was changed");
    }
  }
  ThrowIfFailed(result, schema.name);
  if (platform::Exists(nextOptions) && !platform::MoveOver(nextOptions, optionsPath)) {
    throw CommandError("the tables are in place, but " + optionsPath + " could not be written");
  }
  MakeSingleRecords(session, schema);
  if (change.kind == SchemaChange::Kind::kNone) {
    Report(
        "Tablespace " + schema.name + " is up to date; " +
        (optionsChange ? "only its options file changed, " + FromServerText(optionsPath) + "." : "nothing changed."));
    return true;
  }
  if (change.kind == SchemaChange::Kind::kCreate) {
    const std::string tables = FromServerText(Joined(change.addedTables));
    Report("Tablespace " + schema.name + " created, " +
           (tables.empty() ? "without tables." : "with the tables " + tables + "."));
    return true;
  }
  Report("Tablespace " + schema.name + " converted: " + DescribeConversion(change) + ".");
  std::set<std::string> made = BackupsIn(folder);
  std::erase_if(made, [&](const std::string& name) { return before.contains(name); });
  Report(made.empty() ? "The old dictionary and files are kept in a backup folder in " + FromServerText(folder) + "."
                      : "The old dictionary and files are kept in " +
                            FromServerText(platform::JoinPath(folder, *made.rbegin())) + ".");
  return true;
}

bool SqlCommand(const Options& options) {
  std::optional<std::string> text;
  if (options.sqlText) {
    text = ToServerText(*options.sqlText, "the SQL text");
  } else if (options.file == kStandardInput || (options.file.empty() && !platform::IsTerminal(stdin))) {
    text = ToServerText(ReadInput(""), "the input");
  } else if (!options.file.empty()) {
    text = ToServerText(ReadInput(options.file), options.file);
  }
  Session session(options);
  SqlShell shell(session.OpenTablespaces(), options.csv ? RowFormat::kCsv : RowFormat::kTable);
  if (text) {
    shell.Run(std::move(*text));
  } else {
    shell.Converse(options.database);
  }
  return shell.Finish();
}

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
  const size_t records = ImportRecords(table, text, source);
  Report(FormatStr("%zu record%s imported.", records, records == 1 ? "" : "s"));
  return true;
}

bool ArchiveCommand(const Options& options) {
  const Session session(options);
  const Progress progress("Archiving");
  // The export does not say what it has named the archive. The names are times, so the newest sorts last.
  const std::string folder = session.Parameter("archivepath");
  const std::set<std::string> before = ArchivesIn(folder);
  session.connection().ArchiveDb();
  std::set<std::string> made = ArchivesIn(folder);
  std::erase_if(made, [&](const std::string& name) { return before.contains(name); });
  if (made.empty()) throw CommandError("the archive was made, but cannot be seen in " + folder);
  Print(*made.rbegin());
  return true;
}

bool RestoreCommand(const Options& options) {
  const Session session(options);
  // The server would only say that it found nothing.
  if (const std::set<std::string> archives = ArchivesIn(session.Parameter("archivepath"));
      !archives.contains(options.archive)) {
    throw CommandError(NoSuchArchive(options, archives));
  }
  Confirm("Replace everything in " + options.database + " with archive " + options.archive + "?");
  const Progress progress("Restoring");
  session.connection().RestoreArchive(ToServerText(options.archive, "the archive name"));
  Report("Database " + options.database + " restored.");
  return true;
}

bool CheckCommand(const Options& options) {
  const Session session(options);
  const Progress progress("Checking");
  const std::string findings = FromServerText(session.Parameter("checktsp"));
  Print(findings);
  // The server hands on what the check tool wrote, but not how it ended.
  const size_t checked = CountStr(findings, "Checking ");
  return checked > 0 && CountStr(findings, ": consistent") == checked;
}

bool ReindexCommand(const Options& options) {
  const Session session(options);
  const Progress progress("Rebuilding keys");
  session.connection().Reindex(KeConn::kAllTablespaces);
  Report("The keys of " + options.database + " are rebuilt.");
  return true;
}

// The server's own account and root drop a database without logging in to it, so that a SYSDB that lets nobody in any
// more cannot keep it. Another account logs in, and needs CONTROL_DATABSE there.
bool DropCommand(const Options& options) {
  const std::string database = DatabaseName(options);
  const std::string question = "Delete " + options.database + " with all its data and all its archives?";
  const auto dropped = [&] {
    KeConn::DeleteRegistryEntry(database);
    Report("Database " + options.database + " dropped.");
    return true;
  };
  {
    const Backend backend(options.home);
    if (const std::optional<std::vector<std::string>> names = ServiceNamesIfOwner()) {
      if (std::ranges::none_of(*names, [&](const std::string& name) { return EqualsNoCase(name, database); })) {
        Throw(kNoSuchService, database, "no such database");
      }
      Confirm(question);
      const Progress progress("Dropping");
      KeConn::DropDatabaseWithoutLogin(database);
      return dropped();
    }
  }
  // Only a server that listens refuses the list, so the second backend is a client library too.
  const Session session(options);
  Confirm(question);
  const Progress progress("Dropping");
  session.connection().DropDatabase(session.connection().GetServiceName());
  return dropped();
}

bool ListCommand(const Options& options) {
  const Backend backend(options.home);
  for (const std::string& name : KeConn().GetServiceNames()) Print(FromServerText(name));
  return true;
}

bool ServeCommand(const Options& options) {
  const AdmissionLimits limits = AdmissionLimits::FromEnvironment();
  const platform::WaitHandle stop = platform::CatchStopSignals();
  const std::optional<HomeClaim> claim = HomeClaim::Take(options.home);
  if (!claim) {
    throw CommandError((Socket::Connect(options.home) ? "a server is listening in " : "another process holds ") +
                       options.home + ": it must end before `keldb serve` can start there");
  }
  // The socket replaces whatever else has its name, but a folder.
  if (const std::string socket = options.home + std::string(kSocketName); platform::IsFolder(socket)) {
    throw CommandError("there is a folder where the socket belongs, " + socket +
                       "; move it away, and `keldb serve` makes the socket there");
  }
  const ServerLibrary server;
  Host host(server, options.home, limits);
  Report("Listening on " + options.home + std::string(kSocketName));
  host.Serve(stop);
  return true;
}

}  // namespace keldb::host
