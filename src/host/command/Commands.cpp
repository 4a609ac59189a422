#include "host/command/Commands.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "dictionary/CharacterTableList.h"
#include "host/command/Backend.h"
#include "host/command/Console.h"
#include "host/command/Session.h"
#include "host/command/SqlShell.h"
#include "host/serve/Host.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Terminal.h"
#include "tablelib/DatabaseName.h"
#include "tablelib/KeConn.h"
#include "tablelib/ServerCall.h"
#include "utils/text/CheckReport.h"
#include "utils/text/Format.h"

namespace keldb::host {
namespace {

// The registered databases; nothing when the server lists them only to its own account and root, and this is another.
std::optional<std::vector<std::string>> ServiceNamesIfOwner() {
  try {
    return KeConn().GetServiceNames();
  } catch (const DbDescError& error) {
    if (error.GetCode() != kAccessDenied) throw;
    return std::nullopt;
  }
}

// The server is given it with the request, so that one which listens needs no setting of its own.
std::string AskForAdminPassword() {
  constexpr const char* kVariable = "KELDB_ADMIN_PASSWORD";
  const std::string password =
      ReadPassword(kVariable, FormatStr("New password of SUPERVISOR (up to %zu characters): ", kMaxPasswordLength));
  if (password.empty()) throw CommandError("the password must not be empty");
  if (password != ReadPassword(kVariable, "Again: ")) throw CommandError("the two passwords differ");
  return ToServerText(password, "the password");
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
                     (languages.empty()
                          ? "; " + options.home + std::string(platform::kCharacterTableFile) + " lists none"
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

std::string NoSuchArchive(const Options& options, const std::set<std::string>& archives) {
  std::string message = "there is no archive " + options.archive + " of " + options.database;
  if (archives.empty()) return message + "; it has none yet, and `keldb archive " + options.database + "` makes one";
  return message + "; its archives are " + Joined(archives);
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

bool ArchiveCommand(const Options& options) {
  const Session session(options);
  const Progress progress("Archiving");
  // The export does not say what it has named the archive. The names are times, so the newest sorts last.
  const std::string folder = session.Parameter("archivepath");
  const std::set<std::string> before = FoldersIn(folder);
  session.WithRefusalCause([&] { session.connection().ArchiveDb(); });
  std::set<std::string> made = FoldersIn(folder);
  std::erase_if(made, [&](const std::string& name) { return before.contains(name); });
  if (made.empty()) throw CommandError("the archive was made, but cannot be seen in " + folder);
  Print(*made.rbegin());
  return true;
}

bool RestoreCommand(const Options& options) {
  const Session session(options);
  // The server would only say that it found nothing.
  if (const std::set<std::string> archives = FoldersIn(session.Parameter("archivepath"));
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
  return SaysEveryTablespaceConsistent(findings);
}

bool ReindexCommand(const Options& options) {
  const Session session(options);
  const Progress progress("Rebuilding keys");
  session.WithRefusalCause([&] { session.connection().Reindex(KeConn::kAllTablespaces); });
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
