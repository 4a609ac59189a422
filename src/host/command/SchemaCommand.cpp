#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dictionary/SchemaCompiler.h"
#include "host/command/Commands.h"
#include "host/command/Console.h"
#include "host/command/SchemaChange.h"
#include "host/command/Session.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tablelib/DatabaseName.h"
#include "tablelib/DavTable.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/ServerCall.h"
#include "utils/container/ScopeGuard.h"
#include "utils/file/DatabaseFiles.h"

namespace keldb::host {
namespace {

// The folders in which a conversion keeps the files that it replaced, each named by its time.
std::set<std::string> BackupsIn(const std::string& folder) {
  std::set<std::string> names = FoldersIn(folder);
  std::erase_if(names, [](const std::string& name) { return !HasBackupStampShape(name); });
  return names;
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

// What the server's cause says of the tablespace, without its name; empty when it names none, as when another
// administration holds the database.
std::string CauseFor(const std::string& tablespace, std::string cause) {
  if (!cause.starts_with(tablespace) || cause.substr(tablespace.size()).find_first_of(" :") > 0) return {};
  if (const std::string prefix = tablespace + ": "; cause.starts_with(prefix)) cause.erase(0, prefix.size());
  if (cause.ends_with('.')) cause.pop_back();
  return cause;
}

}  // namespace

bool SchemaCommand(const Options& options) {
  const CompiledSchema schema = CompileSchema(ReadInput(options.file), options.file);
  if (EqualsNoCase(schema.name, kSysDbName) || EqualsNoCase(schema.name, kBlobDbName)) {
    throw CommandError(FromServerText(schema.name) +
                       " is a tablespace of the server's own, which only the server changes; give the schema another "
                       "name. Nothing was changed.");
  }
  Session session(options);
  const std::string folder = session.Parameter("regdbpath");
  const std::string dictionaryPath = platform::JoinPath(folder, schema.name + kDictionaryExtension);
  const std::optional<std::string> current = platform::ReadFile(dictionaryPath);
  // A file that is there but cannot be read would pass for a new tablespace, and its data would go unchecked.
  if (!current && (!platform::IsFolder(folder) || platform::Exists(dictionaryPath))) {
    throw CommandError("cannot read " + FromServerText(dictionaryPath));
  }
  const SchemaChange change = CompareDictionaries(current, schema.dictionary);
  if (!options.drop) RefuseToDropData(session, schema.name, change);

  const Progress progress("Restructuring");
  const std::string optionsPath = platform::JoinPath(folder, schema.name + kOptionsExtension);
  const bool optionsChange = platform::ReadFile(optionsPath) != schema.options;
  // The export takes the dictionary alone. It swaps a waiting options file in with it, unless the dictionary is the
  // same.
  const std::string nextOptions = platform::JoinPath(folder, schema.name + kNextOptionsExtension);
  if (!platform::WriteFileAtomically(nextOptions, schema.options)) throw CommandError("cannot write " + nextOptions);
  const ScopeGuard removeUnused([&] { platform::RemoveFile(nextOptions); });
  const std::set<std::string> before = BackupsIn(folder);
  const SrvResult result =
      ServerFunctions().pfRestructure(session.connection().GetUserHandle(), schema.name.c_str(),
                                      schema.dictionary.data(), static_cast<uint32_t>(schema.dictionary.size()));
  // The data that does not fit and a syntax that the tool refuses have codes of their own: this one is a conversion
  // that was cut off, by a signal or by a fault of its own, before the swap.
  if (result == kUnknownCode) {
    Throw(result, schema.name, "the conversion was interrupted, and nothing was changed; the database log says why");
  }
  // The server keeps the cause of its refusal for the slot's next call: a name may be taken by a folder of the
  // server's own, by another tablespace or by a file; a full disk is named by its file, and so is a file that another
  // process holds; the engine's own refusals, such as a key it cannot keep, are told the same way. Another
  // administration at work leaves no cause.
  if (result == kRestructureDataError || result == kDuplicateKey || result == kFileWriteError ||
      result == kServerError || result == kDatabaseClosed || result == kFileReadError) {
    std::string argument = CauseFor(schema.name, session.RefusalCause());
    if ((argument.empty() || argument == schema.name) && result == kDatabaseClosed) ThrowIfFailed(result, schema.name);
    if (argument.empty() || argument == schema.name) {
      Throw(result, schema.name, "nothing was changed; the database log says why");
    }
    Throw(result, schema.name,
          argument + (result == kDuplicateKey ? "; give the schema another name. Nothing was changed"
                                              : "; nothing was changed"));
  }
  ThrowIfFailed(result, schema.name);
  if (platform::Exists(nextOptions) && !platform::MoveOver(nextOptions, optionsPath)) {
    throw CommandError("the tables are in place, but " + optionsPath + " could not be written");
  }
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

}  // namespace keldb::host
