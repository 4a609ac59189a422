// The keldb command: its command line, and the exit status.

#include <CLI/CLI.hpp>
#include <exception>
#include <sstream>
#include <string>

#include "host/command/Commands.h"
#include "host/command/Console.h"
#include "host/command/Home.h"
#include "platform/Terminal.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

// These three statuses are also spelled out in kFooter, so a change to one has to be made in that
// text too.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kBadUsage = 2;

constexpr const char* kFooter =
    "The password comes from KELDB_PASSWORD, or is asked for; that of a new database from KELDB_ADMIN_PASSWORD.\n"
    "A command uses the server that listens in the home directory, and runs one of its own when none does.\n"
    "Exit status: 0 success, 1 failure, 2 bad usage.";

constexpr const char* kSchemaFooter =
    "Says whether the tablespace was created, converted or left alone, and what changed. A conversion matches tables\n"
    "and fields by name: one that the schema no longer names is dropped with its values, so a conversion that would\n"
    "drop a record, or a value other than zero or empty, is refused unless --drop is given. It keeps the old files\n"
    "in a backup folder, which it names.";

constexpr const char* kImportFooter =
    "A first line of the column headings that `keldb sql --csv` writes is skipped. Each value must be one that its\n"
    "column takes whole: an integer in the field's range, a decimal number, a text short enough, raw bytes as two\n"
    "hexadecimal digits each; an empty value clears its column. A fault stops the import before anything is stored,\n"
    "and the message names its line.";

using Command = bool (*)(const Options&);

// Parsing with `app` then fills `options` and `chosen`.
void Describe(CLI::App& app, Options& options, Command& chosen) {
  // KELDB_VERSION is joined to the literal before it, so it must itself be a string literal. The
  // flag ends the parse by an exception, which Run turns into printed text and status 0.
  app.set_version_flag("--version", "keldb " KELDB_VERSION);
  // Exactly one subcommand must be given, else the parse throws. Run relies on this when it calls
  // `chosen` without a null check.
  app.require_subcommand(1);
  app.footer(kFooter);

  const auto addCommon = [&](CLI::App* to) {
    to->add_option("--home", options.home,
                   "The home directory (else KELDB_HOME, else ~/.local/share/keldb); only create and serve make one")
        ->type_name("DIR");
  };
  const auto addUser = [&](CLI::App* to) {
    to->add_option("--user", options.user, "The user to log in as (else SUPERVISOR)")->type_name("NAME");
  };
  const auto add = [&](const char* name, const char* description, Command command) {
    // The callback runs inside the parse and only notes which command to run, so the command
    // itself starts after parsing is over and its exceptions are not taken for parse errors.
    // `command` is captured by value because this parameter is gone by then, while `chosen` is the
    // caller's variable and must outlive the parse.
    CLI::App* subcommand = app.add_subcommand(name, description)->callback([&chosen, command] { chosen = command; });
    addCommon(subcommand);
    return subcommand;
  };
  // Positional arguments are filled in the order they are added. NAME is added here, before a
  // caller adds its own, so import reads NAME TABLE FILE.
  const auto addWithLogin = [&](const char* name, const char* description, Command command) {
    CLI::App* subcommand = add(name, description, command);
    addUser(subcommand);
    subcommand->add_option("NAME", options.database, "The database")->required();
    return subcommand;
  };
  // The same fields are bound on the app and on the subcommands, so `keldb --home DIR list` and
  // `keldb list --home DIR` both set options.home.
  addCommon(&app);
  addUser(&app);

  // Uses `add`, not addWithLogin, because NAME has another meaning here: it may carry a language
  // after a colon. So create has no --user of its own, though one before the command's name is
  // still accepted.
  add("create", "Create a database", CreateCommand)
      ->add_option("NAME", options.database, "Its name, or NAME:LANG to sort its texts as that language does")
      ->required();
  CLI::App* schema =
      addWithLogin("schema", "Add the tables of an XML schema, or convert the existing ones to it", SchemaCommand);
  schema->add_option("FILE", options.file, "The schema")->required();
  schema->add_flag("--drop", options.drop, "Convert even where a table or field that holds data would be dropped");
  schema->footer(kSchemaFooter);

  CLI::App* sql = addWithLogin("sql", "Run SQL from a file, the command line or the standard input", SqlCommand);
  // The option is kept so that -c can exclude it: giving both is a parse error, status 2. Neither
  // is required, so SqlCommand may find both fields empty.
  CLI::Option* script = sql->add_option("FILE", options.file, "A file of statements, or - for the standard input");
  sql->add_option("-c,--command", options.sqlText, "The statements")->excludes(script);
  sql->add_flag("--csv", options.csv, "Print rows as CSV with a header line");

  CLI::App* import = addWithLogin("import", "Store comma-separated text in a table, all or nothing", ImportCommand);
  import->add_option("TABLE", options.table, "The table, as TABLE or TABLESPACE.TABLE")->required();
  import
      ->add_option("FILE", options.file,
                   "CSV (RFC 4180) in UTF-8, in the columns that `keldb sql --csv` writes for SELECT *; - for the "
                   "standard input")
      ->required();
  import->footer(kImportFooter);

  addWithLogin("archive", "Archive a database and print the archive's name", ArchiveCommand);
  addWithLogin("restore", "Replace a database's content with one of its archives", RestoreCommand)
      ->add_option("ARCHIVE", options.archive, "The name that `keldb archive` printed")
      ->required();
  addWithLogin("check", "Compare every key with the records", CheckCommand);
  addWithLogin("reindex", "Rebuild every key from the records", ReindexCommand);
  addWithLogin("drop", "Delete a database and its archives", DropCommand);
  add("list", "Print the names of the databases", ListCommand);
  add("serve", "Serve the databases to other processes until SIGTERM or SIGINT", ServeCommand);
}

std::string UnknownCommand(const CLI::App& app, const std::string& word) {
  std::string names;
  // The empty filter selects every subcommand that was defined. Without an argument the call would
  // return only those met on the command line, which are none when this message is needed.
  for (const CLI::App* subcommand : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + subcommand->get_name();
  }
  return "error: " + word + " is not a command; the commands are " + names + ".\nRun with --help for more information.";
}

int Run(int argumentCount, char** arguments) {
  // `app` keeps references to these two, so they are declared before it and destroyed after it.
  Options options;
  Command command = nullptr;
  CLI::App app("keldb, a multi-user database server", "keldb");
  Describe(app, options, command);
  try {
    app.parse(argumentCount, arguments);
  } catch (const CLI::ParseError& error) {
    // What stands where a command should is most likely a misspelt one.
    if (app.get_subcommands().empty() && !app.remaining().empty() && !app.remaining().front().starts_with('-')) {
      Report(UnknownCommand(app, app.remaining().front()));
      // Returning here keeps the library's own complaint from following. With `keldb lst`, no
      // subcommand was met and "lst" is left over, so the user sees the list of commands.
      return kBadUsage;
    }
    // Through Print and Report, which keep what the user typed from steering the terminal when it is echoed.
    std::ostringstream help;
    std::ostringstream complaint;
    // Help and version requests arrive as exceptions too: they go to the first stream with status
    // 0. Real errors go to the second, with nonzero codes of the library's own, which are all
    // folded into kBadUsage.
    const int status = app.exit(error, help, complaint);
    if (!help.str().empty()) Print(TrimCharRight(help.str(), '\n'));
    if (!complaint.str().empty()) Report(TrimCharRight(complaint.str(), '\n'));
    return status == 0 ? kSuccess : kBadUsage;
  }
  // The commands are told apart by function pointer, so a new command that may make the home
  // directory has to be named here.
  const bool makesHome = command == CreateCommand || command == ServeCommand;
  options.home = ChooseHome(options.home, makesHome ? HomeUse::kMayCreate : HomeUse::kExisting);
  // The home is settled before the command reads its options. This stands outside the try block
  // above, so what a command throws reaches the handlers in main and ends as kFailure.
  const bool succeeded = command(options);
  FlushOutput();
  return succeeded ? kSuccess : kFailure;
}

}  // namespace
}  // namespace keldb::host

int main(int argumentCount, char** arguments) {
  using namespace keldb::host;
  // A file opened while a standard stream is closed would take over its descriptor, and printed
  // text could land in that file. So this comes before Run, which may open files.
  keldb::platform::OccupyClosedStandardStreams();
  try {
    return Run(argumentCount, arguments);
  } catch (const keldb::KelExceptSys& error) {
    // Handlers are tried in the order written, so the system error stands before the more general
    // ones, which keeps its code reported as kSystemError.
    ReportError(error.GetCode(), error.what(), CodeKind::kSystemError);
  } catch (const keldb::KelExceptBase& error) {
    ReportError(error.GetCode(), error.what());
  } catch (const std::exception& error) {
    Report(std::string("error: ") + error.what());
  }
  // Reached only after one of the handlers has reported; Run's own result is returned from inside
  // the try block.
  return kFailure;
}
