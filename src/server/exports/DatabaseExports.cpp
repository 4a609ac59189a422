#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/DbStruct.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "server/blob/BlobFilePlace.h"
#include "server/exports/Serve.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/session/DatabasePaths.h"
#include "server/session/SrvParamFile.h"
#include "server/task/DavTask.h"
#include "tablelib/DbDesc.h"
#include "utils/container/Bytes.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/file/SrvFile.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

using namespace keldb;

namespace {

// The databases that SrvOpenDb knows by their numbers alone.
constexpr std::array kWellKnownNames = {"DB0", "DB1", "DB2", "DB3", "DB4", "DB5", "DB6", "DB7",
                                        "DB8", "",    "",    "",    "",    "",    "",    "DB15"};

constexpr uint32_t kHeaderWordOffset = 12;
constexpr size_t kDictionaryNameSize = 260;

MallocBuffer CopyBytes(std::string_view bytes) { return MallocBuffer::Copy(AsBytes(bytes)); }

void AppendWord(std::string& block, size_t value) {
  const auto word = static_cast<uint32_t>(value);
  block += AsText(&word, sizeof word);
}

SrvResult ServeUnderMutex(FunctionRef<ResultCode()> work, const char* name = __builtin_FUNCTION()) {
  const ServerLock lock;
  return lock ? ServeWithoutUser(work, name) : kTimeout;
}

}  // namespace

SrvResult SrvOpenDb(SrvSlot slot, int32_t db) {
  if (db < 0 || static_cast<size_t>(db) >= kWellKnownNames.size()) {
    return WithSession(slot, [](SrvSession&) { return kNoSuchDatabase; });
  }
  return SrvOpenDbEx(slot, db, kWellKnownNames[db]);
}

SrvResult SrvOpenDbEx(SrvSlot slot, int32_t db, const char* name) { return SrvOpenDbExA(slot, db, name, 1); }

SrvResult SrvOpenDbExA(SrvSlot slot, int32_t db, const char* name, uint32_t useDbo) {
  return Serve(slot, Call(Op::kOpenDb).About(db).Text(name).Needs(name), [&](SrvSession& session) {
    if (!session.MayOpenDatabases()) return kDatabaseClosed;
    return session.engine().OpenDb(db, name, useDbo != 0 ? DavTask::Dbo::kUse : DavTask::Dbo::kIgnore);
  });
}

SrvResult SrvCloseDb(SrvSlot slot, int32_t db) {
  return Serve(slot, Call(Op::kCloseDb), [&](SrvSession& session) { return session.engine().CloseDb(db); });
}

SrvResult SrvGetDbDescription(SrvSlot slot, int32_t db, void** image, uint32_t* size) {
  return Serve(slot, Call(Op::kGetDbDescription).Needs(image, size).On(db), [&](SrvSession& session) {
    return HandOver(CopyBytes(session.engine().FindDbDesc(db)->dictionary().ToImage()), image, size);
  });
}

SrvResult SrvGetCompanyDataFile(SrvSlot slot, void** data, uint32_t* size) {
  return Serve(slot, Call(Op::kGetCompanyDataFile).Needs(data, size), [&](SrvSession& session) {
    // Every user is given it, so it may be none of the files that rights or the server keep from users.
    if (const ResultCode result = CheckCompanyDataFile(session.user()); result != kOk) return result;
    const std::optional<std::string> content = platform::ReadFile(session.user().compDataPath);
    return content ? HandOver(CopyBytes(*content), data, size) : kFileReadError;
  });
}

SrvResult SrvGetServiceNames(SrvSlot slot, char** names, uint32_t* size, uint32_t* count) {
  if (AnyNull(names, size, count)) return kBadPointer;
  return ServeUnderMutex([&] {
    if (!IsSlotFree(slot) && !CheckUserRight(slot, Op::kGetServiceNames)) return kAccessDenied;
    *names = nullptr;
    *size = *count = 0;

    std::vector<std::string> registered;
    if (const ResultCode result = SrvParamFile::Server().GetDatabaseNames(registered); result != kOk) return result;
    std::string list;
    for (const std::string& name : registered) list += ToUpper(name) + '\0';
    const ResultCode result = HandOver(CopyBytes(list), names, size);
    if (result == kOk) *count = static_cast<uint32_t>(registered.size());
    return result;
  });
}

// Whatever is committed is in the data files already, so no user has anything to flush first.
SrvResult SrvGetV3FileInfo(SrvSlot, const char* database, const char* file, uint32_t* firstWord, uint32_t* size,
                           uint32_t* headerWord) {
  if (AnyNull(database, file, firstWord, size, headerWord)) return kBadPointer;
  return ServeUnderMutex([&] {
    *firstWord = *size = 0;
    if (SrvDatabaseMap::Instance().FindDatabaseByName(database) == nullptr) return kNoSuchService;
    std::string directory;
    if (SrvParamFile::Database(database).Get("regdbpath", directory) != kOk) return kMissingParameter;

    SrvFile opened;
    if (!StaysInside(file) || !opened.Open(platform::JoinPath(directory, file), 'r')) return kFileReadError;
    *size = opened.GetSize();
    uint32_t word = 0;
    const ResultCode result = opened.ReadAt(&word, sizeof word, kHeaderWordOffset);
    if (result == kOk) *headerWord = word;
    return result;
  });
}

SrvResult SrvGetAllBinaryDescriptor(SrvSlot, const char* database, void** buffer, uint32_t* size) {
  if (AnyNull(database, buffer, size)) return kBadPointer;
  return ServeUnderMutex([&] {
    *size = 0;
    std::string directory;
    if (SrvParamFile::Database(database).Get("regdbpath", directory) != kOk) return kMissingParameter;
    std::vector<std::string> names;
    SrvFile::ListDirectory(platform::JoinPath(directory, kDictionaryMask), names);

    std::string block;
    AppendWord(block, names.size());
    for (const std::string& name : names) {
      const std::optional<std::string> image =
          platform::ReadFile(platform::JoinPath(directory, name + kDictionaryExtension));
      if (!image) return kFileReadError;
      std::array<char, kDictionaryNameSize> field;
      WriteTextField(field.data(), field.size(), name);
      block.append(field.data(), field.size());
      AppendWord(block, image->size());
      block += *image;
    }
    return HandOver(CopyBytes(block), buffer, size);
  });
}
