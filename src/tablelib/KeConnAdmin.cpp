// The server's administrative calls, with their failures raised.
#include <algorithm>

#include "tablelib/DictionaryBlock.h"
#include "tablelib/KeConn.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// A slot without a login, bound to a host for the length of one call. `context` are the arguments of its errors.
class TemporarySlot {
 public:
  template <typename... Context>
  explicit TemporarySlot(const std::string& host, const Context&... context) {
    const FunctionLoader& server = ServerFunctions();
    server.pfCreateDbHandler.Require();
    server.pfConnect.Require();
    server.pfFreeDbHandler.Require();
    ThrowIfFailed(server.pfCreateDbHandler(&slot_), context...);
    if (const SrvResult result = server.pfConnect(slot_, host.c_str()); result != kOk) {
      server.pfFreeDbHandler(slot_);
      Throw(result, context...);
    }
  }
  TemporarySlot(const TemporarySlot&) = delete;
  TemporarySlot& operator=(const TemporarySlot&) = delete;
  ~TemporarySlot() { ServerFunctions().pfFreeDbHandler(slot_); }

  SrvSlot slot() const { return slot_; }

 private:
  SrvSlot slot_ = kNoSuchUser;
};

// The data files that the dictionaries of the block name.
std::vector<FileEntry> ListDataFiles(std::string_view block) {
  std::vector<FileEntry> files;
  for (const NamedDictionary& dictionary : SplitDictionaryBlock(block)) {
    DbDesc description;
    description.LoadFromImage(dictionary.image, dictionary.name, -1);
    std::ranges::copy_if(description.GetFileTable(), std::back_inserter(files),
                         [](const FileEntry& file) { return file.kind == FileKind::kData; });
  }
  return files;
}

}  // namespace

void KeConn::RequireLogin() const {
  if (!connected_) Throw(kNoSuchUser);
}

bool KeConn::ArchiveDb() const {
  RequireLogin();
  ThrowIfFailed(ServerFunctions().pfArchiveDb(userHandle_), connectionName_, "ArchiveDb");
  return true;
}

bool KeConn::RestoreArchive(const std::string& archive) const {
  RequireLogin();
  ThrowIfFailed(ServerFunctions().pfRestoreArchive(userHandle_, archive.c_str()), archive);
  return true;
}

void KeConn::DropDatabase(const std::string& name) const {
  RequireLogin();
  ThrowIfFailed(ServerFunctions().pfDropDatabase(userHandle_, name.c_str()), name);
}

void KeConn::CreateTablespace(const std::string& name) const {
  RequireLogin();
  ThrowIfFailed(ServerFunctions().pfCreateTablespace(userHandle_, name.c_str()));
}

void KeConn::Reindex(int32_t tablespace) const {
  RequireLogin();
  const FunctionLoader& server = ServerFunctions();
  ThrowIfFailed(tablespace == kAllTablespaces && server.pfReindexAll ? server.pfReindexAll(userHandle_)
                                                                     : server.pfReindex(userHandle_, tablespace));
}

bool KeConn::CanReindex(ReindexScope scope) {
  return ServerFunctions().pfReindex || (scope == ReindexScope::kAllTablespaces && ServerFunctions().pfReindexAll);
}

std::vector<std::string> KeConn::GetServiceNames() const {
  ServerBlock<char> block;
  uint32_t size = 0;
  uint32_t count = 0;
  ThrowIfFailed(ServerFunctions().pfGetServiceNames(userHandle_, block.out(), &size, &count));
  std::vector<std::string> names;
  for (size_t offset = 0; names.size() < count && offset < size; offset += names.back().size() + 1) {
    names.emplace_back(ReadTextField(block.get() + offset, size - offset));
  }
  return names;
}

void KeConn::DropDatabaseWithoutLogin(const std::string& name) {
  ThrowIfFailed(ServerFunctions().pfDropDatabase(kNoSuchUser, name.c_str()), name);
}

void KeConn::CreateDatabase(const std::string& host, const std::string& name, const std::string& dbPath,
                            const std::string& archivePath, const std::optional<std::string>& password) {
  const FunctionLoader& server = ServerFunctions();
  server.pfCreateDbHandler.Require();
  if (password) {
    server.pfCreateDatabaseEx.Require();
  } else {
    server.pfCreateDatabase.Require();
  }
  const TemporarySlot temporary(host);
  ThrowIfFailed(password ? server.pfCreateDatabaseEx(temporary.slot(), name.c_str(), dbPath.c_str(),
                                                     archivePath.c_str(), password->c_str())
                         : server.pfCreateDatabase(temporary.slot(), name.c_str(), dbPath.c_str(), archivePath.c_str()),
                host + "::" + name);
}

std::vector<DataFileInfo> KeConn::GetV3FileInfo(std::string_view connection) {
  const FunctionLoader& server = ServerFunctions();
  server.pfCreateDbHandler.Require();
  server.pfGetV3FileInfo.Require();
  server.pfGetAllBinaryDescriptor.Require();
  server.pfFreePtr.Require();
  SrvInitBlock block;
  if (!ReadRegistry(connection, block)) Throw(kNoSuchService, connection);

  const TemporarySlot temporary(block.serverName, connection);
  ServerBlock dictionaries;
  uint32_t size = 0;
  ThrowIfFailed(server.pfGetAllBinaryDescriptor(temporary.slot(), block.database, dictionaries.out(), &size),
                connection);

  std::vector<DataFileInfo> infos;
  for (const FileEntry& file : ListDataFiles(AsText(dictionaries.View(size)))) {
    DataFileInfo info{file, 0, 0, 0};
    if (server.pfGetV3FileInfo(temporary.slot(), block.database, std::string(file.fileName()).c_str(), &info.startValue,
                               &info.fileSize, &info.headerWord) != kOk) {
      info = {file, kFileReadError, 0, 0};
    }
    infos.push_back(info);
  }
  return infos;
}

}  // namespace keldb
