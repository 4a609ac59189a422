#include "server/admin/DbrevTool.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "server/admin/BinaryResource.h"
#include "server/admin/FileSwap.h"
#include "server/session/Log.h"
#include "server/task/DavTask.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/file/FileTransfer.h"
#include "utils/file/PathNames.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

struct DbrevFailure {
  const char* text;
  ResultCode result;
};

// By exit code, from 1.
constexpr DbrevFailure kDbrevFailures[] = {
    {"BAD COMMAND LINE", kRestructureSyntaxError},
    {"CAN NOT OPENING FILE", kFileReadError},
    {"FATAL COMPILE ERROR", kRestructureSyntaxError},
    {"FATAL EXEC ERROR", kRestructureDataError},
    {"WARNINGS IN EXEC", kRestructureDataError},
    {"DUPLICATED KEY VALUE", kRestructureDataError},
    {"DISK FULL", kFileWriteError},
    // A file that another process holds is one that the tool cannot open; its words say why.
    {"IN USE BY ANOTHER PROCESS", kFileReadError},
};

// The one exit whose kFileWriteError means a full disk.
constexpr uint32_t kDiskFullExit = 7;
static_assert(kDbrevFailures[kDiskFullExit - 1].result == kFileWriteError);

// The start of the log line, and the result, for a run that did not succeed.
std::pair<std::string, ResultCode> DescribeFailure(const platform::ProgramResult& run) {
  using Outcome = platform::ProgramResult::Outcome;
  if (run.outcome == Outcome::kNotStarted) {
    return {FormatStr("system error CreateProcess returned: %u", run.error), kServerError};
  }
  if (run.outcome == Outcome::kWaitFailed) {
    return {FormatStr("system error WaitForSingleObject returned: %u", run.error), kTimeout};
  }
  // Whatever its exit, what it said is not whole, and that may be the very reason of its failure.
  if (run.outcome == Outcome::kOutputLost) {
    return {FormatStr("system error ReadFile returned: %u on the output of dbrev", run.error), kFileReadError};
  }
  // Nothing but the conversion folder has been written. An end that the tool did not choose has no code of its own.
  if (run.outcome == Outcome::kKilled) {
    return {FormatStr("dbrev was killed (status %u): the conversion was interrupted, and nothing has changed",
                      run.exitCode),
            kUnknownCode};
  }
  const DbrevFailure failure = run.exitCode <= std::size(kDbrevFailures) ? kDbrevFailures[run.exitCode - 1]
                                                                         : DbrevFailure{"UNKNOWN ERROR", kUnknownCode};
  return {FormatStr("dbrev failed return code: %u (%s)", run.exitCode, failure.text), failure.result};
}

// What dbrev said on its standard output, without its name and line end.
std::string ReasonOf(std::string_view output) {
  constexpr std::string_view kSpeaker = "dbrev: ";
  std::string reason = TrimAny(output, " \r\n");
  if (reason.starts_with(kSpeaker)) reason.erase(0, kSpeaker.size());
  return reason;
}

// The server log has the file and the engine's words; the answer says what the administrator is to do about it.
[[noreturn]] void ThrowEngineFailure(engine::Status status, const std::string& name) {
  switch (status) {
    case engine::Status::kNoSpace:
      Throw<DiskFullError>(kFileWriteError, name + ": the disk is full");
    case engine::Status::kKeyTooLong:
      Throw(kServerError, name + ": a key is longer than the engine can keep");
    default:
      Throw(DavTask::FileFailure(status, kServerError), name);
  }
}

DatabaseDirectory PrepareWorkDir(const DatabaseDirectory& database) {
  return database.MakeEmptyFolder(DatabaseDirectory::kConversionFolder);
}

// A second backup within one second takes the next free name.
DatabaseDirectory MakeBackupFolder(const DatabaseDirectory& database) {
  for (int64_t seconds = platform::CurrentTime();; ++seconds) {
    const std::string name = DatabaseDirectory::BackupFolderName(platform::LocalTime(seconds));
    if (!platform::Exists(database.PathOf(name))) return database.MakeEmptyFolder(name);
  }
}

}  // namespace

DbrevTool::DbrevTool(const AdminLock& lock) : lock_(lock), work_(PrepareWorkDir(lock.directory())) {}

void DbrevTool::Discard() const noexcept {
  platform::RemoveTree(work_.path());
  std::ignore = platform::CreateFolders(work_.path());
}

void DbrevTool::WriteNewDictionary(std::string_view name, std::string_view image) const {
  work_.Write(work_.DictionaryPath(name), image);
}

void DbrevTool::InitTablespace(const std::string& name, ExclusiveTablespace::Rows rows) const {
  const engine::Status status = ExclusiveTablespace(work_, name, lock_.directory()).Initialize(rows);
  if (status == engine::Status::kOk) return;
  ServerLog(LogLevel::kError, FormatStr("DAV error on init tablespace: %d on revise %s%s\r\n", static_cast<int>(status),
                                        work_.path().c_str(), name.c_str()));
  ThrowEngineFailure(status, name);
}

void DbrevTool::RunDbrev(const std::string& name, std::string_view toolDirectory) const {
  const DatabaseDirectory& database = lock_.directory();
  const std::string workDictionary = database.DictionaryPath(DatabaseDirectory::kWorkDatabase);
  const ScopeGuard removeWorkDictionary([&] { platform::RemoveFile(workDictionary); });
  database.Write(workDictionary, LoadBinaryResource(BinaryResource::kWorkDictionary));
  FileDelete(database.PathOf(DatabaseDirectory::kActivityFile), true, true);

  const platform::ProgramResult run =
      platform::RunProgram(platform::JoinPath(toolDirectory, "dbrev.exe"),
                           {"-q", "-r", "-p4096", database.PathOf(name), work_.PathOf(name)}, database.path());
  if (run.outcome == platform::ProgramResult::Outcome::kExited && run.exitCode == 0) return;
  const auto [text, result] = DescribeFailure(run);
  UserLog(lock_.user().slot, LogLevel::kError, text + " on revise " + lock_.user().alias + "." + name + "\r\n");
  const std::string reason = run.outcome == platform::ProgramResult::Outcome::kKilled ? text : ReasonOf(run.output);
  const std::string argument = reason.empty() ? name : name + ": " + reason;
  if (run.outcome == platform::ProgramResult::Outcome::kExited && run.exitCode == kDiskFullExit) {
    Throw<DiskFullError>(result, argument);
  }
  Throw(result, argument);
}

void DbrevTool::MakeSingleRecords(const std::string& name) const {
  const DatabaseDirectory& database = lock_.directory();
  const std::string nextOptions = database.PathOf(name + kNextOptionsExtension);
  const std::optional<std::string> options =
      platform::ReadFile(platform::IsFile(nextOptions) ? nextOptions : database.PathOf(name + kOptionsExtension));
  if (!options) return;
  const engine::Status status = ExclusiveTablespace(work_, name, database).MakeSingleRecords(*options);
  if (status == engine::Status::kOk) return;
  ServerLog(LogLevel::kError, FormatStr("DAV error on single records: %d on revise %s%s\r\n", static_cast<int>(status),
                                        work_.path().c_str(), name.c_str()));
  ThrowEngineFailure(status, name);
}

std::vector<std::string> DbrevTool::ReplacedFiles(const std::string& name) const {
  const DatabaseDirectory& database = lock_.directory();
  std::set<std::string> files;
  const auto add = [&](std::string_view file) {
    const std::string path = platform::ResolvePath(database.PathOf(file));
    if (platform::Exists(path)) files.insert(path.substr(database.path().size()));
  };
  add(name + kDictionaryExtension);
  for (const DatabaseDirectory* holder : {&database, &work_}) {
    if (!platform::Exists(holder->DictionaryPath(name))) continue;
    const DbStruct dictionary = holder->LoadDictionary(name);
    for (const FileEntry& file : dictionary.GetFileTable()) add(file.fileName());
  }
  return {files.begin(), files.end()};
}

void DbrevTool::BackupDatabaseDir(const std::vector<std::string>& names) const {
  const DatabaseDirectory& database = lock_.directory();
  if (std::ranges::all_of(names, [this](const std::string& name) { return ReplacedFiles(name).empty(); })) return;

  const DatabaseDirectory backup = MakeBackupFolder(database);
  ScopeGuard removeIncomplete([&] { platform::RemoveTree(backup.path()); });
  for (const std::string& name : names) {
    const std::string folder = platform::ResolvePath(database.PathOf(name));
    if (platform::IsFolder(folder) && !database.FilesBelow(name).empty() &&
        !DirCopy(folder, backup.path(), true, OverwriteMode::kForce)) {
      ThrowWriteFailure("CpyDir: " + folder + " --> " + backup.path());
    }
    std::vector<std::string> files = ReplacedFiles(name);
    if (platform::Exists(database.PathOf(name + kOptionsExtension))) files.push_back(name + kOptionsExtension);
    for (const std::string& file : files) {
      if (platform::Exists(backup.PathOf(file))) continue;
      const std::string target = PathDirectory(backup.PathOf(file));
      if (!DirCreatePath(target) || !FileCopy(database.PathOf(file), target, "", OverwriteMode::kForce)) {
        ThrowWriteFailure("CpyFile: " + database.PathOf(file) + " --> " + target);
      }
    }
  }
  removeIncomplete.Dismiss();
}

void DbrevTool::SwapRestructuredFiles(const std::vector<std::string>& names) const {
  FileSwap swap(lock_.directory());
  for (const std::string& name : names) {
    for (const std::string& file : ReplacedFiles(name)) swap.Remove(file);
    const DbStruct dictionary = work_.LoadDictionary(name);
    for (const FileEntry& file : dictionary.GetFileTable())
      swap.Replace(file.fileName(), work_.PathOf(file.fileName()));
    const std::string nextOptions = lock_.directory().PathOf(name + kNextOptionsExtension);
    if (platform::IsFile(nextOptions)) swap.Replace(name + kOptionsExtension, nextOptions);
    // The dictionary comes last, so that whoever opens a new tablespace meanwhile finds it whole or not at all.
    swap.Replace(name + kDictionaryExtension, work_.DictionaryPath(name));
  }
  swap.Commit();
}

void DbrevTool::Reindex(const DatabaseDirectory& directory, const std::string& name) {
  // The keys are built from the dictionary, so one that does not hold is refused as itself.
  directory.RequireSoundDictionary(name);
  ExclusiveTablespace tablespace(directory, name);
  const engine::Status status = tablespace.RebuildKeys();
  if (status == engine::Status::kOk) return;
  ServerLog(LogLevel::kError, FormatStr("DAV error on reindex tablespace: %d in %s%s\r\n", static_cast<int>(status),
                                        directory.path().c_str(), name.c_str()));
  // Records that a unique key cannot take are the data's fault, which the engine's words locate.
  if (status == engine::Status::kDuplicate) Throw(kServerError, name + ": " + tablespace.lastError());
  ThrowEngineFailure(status, name);
}

}  // namespace keldb
