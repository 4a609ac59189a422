// Bringing a database to a set of dictionaries.

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/DbUtils.h"
#include "server/admin/DbrevTool.h"
#include "server/admin/TablespaceRows.h"
#include "server/session/DatabasePaths.h"
#include "server/session/Databases.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/Bytes.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

struct Entry {
  std::string name;
  std::string_view image;
  bool isNew = false;
};

// A count, then for each dictionary its name with a terminator, the size of its image, and the image.
std::vector<Entry> ParsePackage(std::string_view package) {
  const auto take = [&package](size_t size) {
    if (size > package.size()) Throw(kBadRecordSize);
    const std::string_view taken = package.substr(0, size);
    package.remove_prefix(size);
    return taken;
  };
  const auto takeWord = [&take] { return LoadUnaligned<uint32_t>(take(sizeof(uint32_t)).data()); };

  std::vector<Entry> entries;
  for (uint32_t count = takeWord(); count > 0; --count) {
    const std::string name(take(package.find('\0')));
    take(1);
    entries.push_back({name, take(takeWord())});
  }
  return entries;
}

// A dictionary that is there but cannot be read is not new: it has records, which creating it would wipe out.
bool IsNewDictionary(const std::string& path) { return !platform::Exists(path); }

bool DictionaryDiffers(const std::string& path, std::string_view image) {
  const std::optional<std::string> current = platform::ReadFile(path);
  if (!current) Throw(kFileReadError, path);
  return *current != image;
}

// The entries that differ from what the database has.
std::vector<Entry> Classify(const AdminLock& lock, const std::vector<Entry>& entries) {
  const DatabaseDirectory& directory = lock.directory();
  std::vector<Entry> differing;
  for (const Entry& entry : entries) {
    CheckTablespaceName(entry.name);
    CheckNotServersOwn(lock.user(), entry.name);
    const auto isNamesake = [&](const Entry& other) { return EqualsNoCase(other.name, entry.name); };
    if (std::ranges::count_if(entries, isNamesake) > 1) Throw(kDuplicateKey, entry.name);

    const std::string path = platform::ResolvePath(directory.DictionaryPath(entry.name));
    const bool isNew = IsNewDictionary(path);
    if (isNew || DictionaryDiffers(path, entry.image))
      differing.push_back({PathFileName(path, false), entry.image, isNew});
  }
  return differing;
}

// Who each file belongs to, so that a new dictionary cannot have the swap replace what is not its own.
class FileOwners {
 public:
  explicit FileOwners(const AdminLock& lock) : directory_(lock.directory()) {
    for (const std::string& name : directory_.Tablespaces()) {
      const DbStruct dictionary = directory_.LoadDictionary(name);
      for (const FileEntry& file : dictionary.GetFileTable()) owners_[Key(file.fileName())] = name;
    }
    if (const auto service = FindDatabaseByPath(directory_.path())) {
      for (const std::string& file : service->FileBlobsForArchive()) {
        owners_[Key(ExpandPathMacros(file, lock.user().slot))] = "file blobs";
      }
    }
  }

  void Claim(const Entry& entry) {
    DbStruct dictionary;
    dictionary.FromImage(entry.image);
    for (const FileEntry& file : dictionary.GetFileTable()) {
      const auto [owner, wasUnowned] = owners_.try_emplace(Key(file.fileName()), entry.name);
      if (wasUnowned ? !IsFree(file.fileName(), entry.name) : !EqualsNoCase(owner->second, entry.name)) {
        Throw(kFileWriteError, file.fileName());
      }
    }
  }

 private:
  std::string Key(std::string_view file) const { return ToUpper(platform::CanonicalPath(directory_.PathOf(file))); }

  bool IsFree(std::string_view file, const std::string& tablespace) const {
    const std::string name = PathFileName(platform::ResolvePath(file));
    if (DatabaseDirectory::IsReserved(file) || DatabaseDirectory::IsServerFileName(name)) return false;
    // Only in the tablespace's own folder is a stray file its to replace.
    const std::string path = directory_.PathOf(file);
    return !platform::Exists(path) ||
           (platform::IsFile(path) && platform::IsWithin(directory_.PathOf(tablespace), path));
  }

  const DatabaseDirectory& directory_;
  std::map<std::string, std::string> owners_;
};

// A restructure writes and removes files only inside the database directory. A symbolic link that the owner made there
// may lead anywhere, into another database's directory too, so a file behind one that leads out is refused.
void RequireInside(const DatabaseDirectory& directory, const DbStruct& dictionary) {
  for (const FileEntry& file : dictionary.GetFileTable()) {
    if (!platform::IsWithin(directory.path(), directory.PathOf(file.fileName()))) {
      Throw(kFileWriteError,
            std::string(file.fileName()) + " leads out of the database directory through a symbolic link");
    }
  }
}

// Both the files that a swap would put in place and those that it would take away.
void RequireInside(const DatabaseDirectory& directory, const Entry& entry) {
  DbStruct next;
  next.FromImage(entry.image);
  RequireInside(directory, next);
  if (!entry.isNew) RequireInside(directory, directory.LoadDictionary(entry.name));
}

void AddTablespaceFromImage(const DbrevTool& tool, const Entry& entry) {
  tool.WriteNewDictionary(entry.name, entry.image);
  tool.InitTablespace(entry.name, ExclusiveTablespace::Rows::kInitial);
}

void RestructureDictionary(const DbrevTool& tool, const Entry& entry) {
  tool.WriteNewDictionary(entry.name, entry.image);
  tool.InitTablespace(entry.name, ExclusiveTablespace::Rows::kNone);
  tool.RunDbrev(entry.name);
}

// What the disk had no room for; other failed writes answer kFileWriteError too. KelExceptSys carries the system's
// error as its code.
bool MetAFullDisk(const KelExceptBase& error) {
  return dynamic_cast<const DiskFullError*>(&error) != nullptr ||
         (dynamic_cast<const KelExceptSys*>(&error) != nullptr && error.GetCode() == platform::kDiskFull);
}

// Builds every tablespace beside the database, then swaps them all in.
void Install(const AdminLock& lock, const std::vector<Entry>& entries) {
  const DbrevTool tool(lock);
  std::vector<std::string> names;
  // A refused conversion leaves the work folder as far as it came, for the administrator to look into, and the next
  // restructure empties it first; on a full disk, though, what it holds takes the room that the database needs.
  try {
    for (const Entry& entry : entries) {
      entry.isNew ? AddTablespaceFromImage(tool, entry) : RestructureDictionary(tool, entry);
      tool.MakeSingleRecords(entry.name);
      names.push_back(entry.name);
    }
    tool.BackupDatabaseDir(names);
  } catch (const KelExceptBase& error) {
    if (MetAFullDisk(error)) tool.Discard();
    throw;
  }
  // From here on a journal may need what the work folder holds, to undo a swap that failed.
  tool.SwapRestructuredFiles(names);
  if (const auto service = FindDatabaseByPath(lock.directory().path())) service->OnDictionaryChange();
}

void Restructure(const AdminLock& lock, const std::vector<Entry>& entries, bool& restructured) {
  FileOwners owners(lock);
  for (const Entry& entry : entries) {
    owners.Claim(entry);
    RequireInside(lock.directory(), entry);
  }
  TablespaceRows rows(lock.user().slot);
  for (const Entry& entry : entries) {
    if (entry.isNew) rows.Add(entry.name);
  }

  // Nobody has a new tablespace open, so adding one disturbs nobody.
  if (std::ranges::all_of(entries, &Entry::isNew)) {
    Install(lock, entries);
    rows.Keep();
    return;
  }
  DatabaseRelease::Run(lock, [&](DatabaseRelease& release) {
    Install(lock, entries);
    rows.Keep();
    // A service session restructures its SYSDB while it is being opened, and is then opened anew.
    const bool byService = release.service() != nullptr && release.service()->GetUserSlot() == lock.user().slot;
    for (const Entry& entry : entries) {
      release.NoteReplaced(entry.name);
      if (EqualsNoCase(entry.name, kSysDbName) && !byService) {
        release.RestartService(ServiceSession::Sequences::kWriteBack);
      }
    }
  });
  restructured = true;
}

}  // namespace

ResultCode DbUtils::RestructureFromImage(SrvSlot slot, std::string_view name, std::string_view image,
                                         bool& restructured) {
  return Attempt(slot, [&] {
    const std::vector<Entry> given = name.empty() ? ParsePackage(image) : std::vector{Entry{std::string(name), image}};
    const AdminLock lock(slot);
    const std::vector<Entry> differing = Classify(lock, given);
    if (!differing.empty()) Restructure(lock, differing, restructured);
  });
}

}  // namespace keldb
