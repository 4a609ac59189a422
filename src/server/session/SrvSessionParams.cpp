#include <algorithm>
#include <array>

#include "dictionary/KelCountryTable.h"
#include "server/admin/DbArchiver.h"
#include "server/admin/DbUtils.h"
#include "server/services/ServiceSession.h"
#include "server/session/DatabasePaths.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr std::string_view kFileBlobPrefix = "fileblob.";
constexpr std::string_view kArchivePrefix = "archive.";
constexpr std::string_view kCheckPrefix = "checktsp";
constexpr std::string_view kRefusalKey = "lastcause";

enum class Section { kServer, kDatabase };

enum class Form {
  kText,
  kNumber,
  kSetting,   // A number that the running server takes over at once.
  kFileName,  // Of a file inside the database directory.
  kFolder,    // Anywhere.
  kReadOnly,
};

// A parameter that is an attribute of the parameter file.
struct StoredParam {
  std::string_view key;
  Section section;
  Form form;
};

constexpr auto kStoredParams = std::to_array<StoredParam>({
    {"archivehome", Section::kServer, Form::kText},
    {"dbhome", Section::kServer, Form::kText},
    {"debuglog", Section::kServer, Form::kSetting},
    {"synctimeout", Section::kServer, Form::kSetting},
    {"allowsameuid", Section::kServer, Form::kSetting},
    {"clientchecktimeout", Section::kServer, Form::kNumber},
    {"net_lock", Section::kServer, Form::kText},
    {"regdbpath", Section::kDatabase, Form::kReadOnly},
    {"reglmgrname", Section::kDatabase, Form::kReadOnly},
    {"regcompdatafname", Section::kDatabase, Form::kFileName},
    {"regdbpages", Section::kDatabase, Form::kNumber},
    {"regowlpages", Section::kDatabase, Form::kNumber},
    {"archivepath", Section::kDatabase, Form::kFolder},
});

const StoredParam* FindStoredParam(std::string_view key) {
  const auto* param = std::ranges::find_if(kStoredParams, [key](const auto& p) { return EqualsNoCase(p.key, key); });
  return param != kStoredParams.end() ? param : nullptr;
}

SrvParamFile FileOf(const StoredParam& param, const UserIdentity& user) {
  return param.section == Section::kServer ? SrvParamFile::Server() : SrvParamFile::Database(user.alias);
}

// A right held in one database says nothing about the others, which the server's settings reach as well. A file or a
// folder that a key names is where the server's account reads and writes; in one of its own files, or in another
// database's directory, a database's right would reach past the database.
bool IsServersChoice(const StoredParam& param) {
  return param.section == Section::kServer || param.form == Form::kFileName || param.form == Form::kFolder;
}

}  // namespace

ResultCode SrvSession::GetServerParam(std::string_view key, std::string& value) {
  if (const StoredParam* param = FindStoredParam(key)) return FileOf(*param, user_).Get(key, value);
  if (EqualsNoCase(key, "volumeid")) return SrvParamFile::VolumeSerial(engine().dbPath(), value);
  if (EqualsNoCase(key, "maxconnections")) {
    value = ULongToString(kMaxUsers);
    return kOk;
  }
  if (EqualsNoCase(key, kRefusalKey)) {
    value = PreviousRefusal();
    return kOk;
  }
  if (EqualsNoCase(key, "country_table")) {
    value = TextOrEmpty(engine().CountryTable()->GetText());
    return kOk;
  }
  if (StartsWithNoCase(key, kFileBlobPrefix)) {
    ServiceSession* service = user_.Service();
    return service != nullptr ? service->FileBlobLookup(key.substr(kFileBlobPrefix.size()), value) : kNotFound;
  }
  if (StartsWithNoCase(key, kArchivePrefix)) {
    return DbArchiver().ListArchives(user_.slot, key.substr(kArchivePrefix.size()), value);
  }
  if (StartsWithNoCase(key, kCheckPrefix)) {
    return DbUtils().CheckTablespaces(user_.slot, key.substr(kCheckPrefix.size()), value);
  }
  return kMissingParameter;
}

ResultCode SrvSession::SetServerParam(std::string_view key, std::string_view value) {
  const StoredParam* param = FindStoredParam(key);
  if (param == nullptr) {
    const bool computed =
        EqualsNoCase(key, "volumeid") || EqualsNoCase(key, "maxconnections") || StartsWithNoCase(key, kFileBlobPrefix);
    return computed ? kParameterReadOnly : kMissingParameter;
  }
  if (param->form == Form::kReadOnly || (param->form == Form::kFileName && !StaysInside(value))) {
    return kParameterReadOnly;
  }
  if (IsServersChoice(*param) && !user_.ownAccount) {
    Warning(FormatStr("Parameter %s not set for %s: only the server's own account changes it.\n",
                      std::string(key).c_str(), user_.userName.c_str()));
    return kAccessDenied;
  }

  SrvParamFile file = FileOf(*param, user_);
  if (param->form == Form::kText || param->form == Form::kFileName || param->form == Form::kFolder) {
    return file.Set(key, value);
  }
  const ResultCode result = file.SetNumber(key, static_cast<uint32_t>(StringToLong(value)));
  if (result == kOk && param->form == Form::kSetting) ReadServerSettings();
  return result;
}

}  // namespace keldb
